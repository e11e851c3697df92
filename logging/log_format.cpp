/*
 * Builds the log file's text. FormatLogLine writes a fixed-width timestamp, a level name padded to
 * seven characters, the thread id and the text, ended by CRLF. The run header uses the same
 * timestamp form.
 */
#include "logging/log_format.h"

#include <cstdio>

#include "diag/logger.h"

namespace {

std::string FormatTimestamp(const SYSTEMTIME& time) {
  // Each field is padded to its width, so a normal stamp has 23 characters. snprintf cuts a longer
  // one to fit the buffer rather than overrunning it.
  char stamp[32] = {};
  std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u", time.wYear,
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                time.wMilliseconds);
  return stamp;
}

}  // namespace

std::string LevelName(int level) {
  switch (level) {
    case LOG_INFO:
      return "INFO";
    case LOG_ERROR:
      return "ERROR";
    case LOG_WARNING:
      return "WARNING";
    default:
      return std::to_string(level);
  }
}

std::string FormatLogLine(const SYSTEMTIME& time, int level, DWORD threadId,
                          const char* text) {
  std::string name = LevelName(level);
  // "WARNING" already has seven characters. "INFO" becomes "INFO   " and an unknown level 12
  // becomes "12     ", so the thread ids line up.
  if (name.size() < 7) name.resize(7, ' ');
  return FormatTimestamp(time) + " " + name + " [" + std::to_string(threadId) + "] " + text +
         "\r\n";
}

std::string FormatRunHeader(const SYSTEMTIME& processStart, const char* exePath,
                            DWORD processId) {
  return "==== " + FormatTimestamp(processStart) + " started " + exePath + ", process " +
         std::to_string(processId) + " ====\r\n";
}
