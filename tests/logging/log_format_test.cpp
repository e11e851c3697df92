/*
 * Checks the text the log format produces: level numbers turned into names, with any other number
 * printed as its decimal text; one log line made of timestamp, padded level, thread id in brackets
 * and the text unchanged; and the header that opens each run. Every expected string ends with
 * "\r\n".
 */
#include "logging/log_format.h"

#include <gtest/gtest.h>

namespace {

// Builds a SYSTEMTIME from the fields the format prints; every other field, wDayOfWeek included,
// stays zero.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                WORD milliseconds) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = milliseconds;
  return time;
}

// Only 4, 8 and 16 have names; any other value, 0 and negative ones included, comes out as its
// decimal text, e.g. -1 as "-1".
TEST(LogFormat, LevelNames) {
  const struct {
    int level;
    const char* name;
  } cases[] = {
      {4, "INFO"}, {8, "ERROR"}, {16, "WARNING"}, {0, "0"}, {32, "32"}, {-1, "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(LevelName(c.level), c.name);
  }
}

// The level is padded to seven characters and then followed by a space, so "INFO" gets four spaces
// and "WARNING" one; a longer level such as 12345678 gets a single space. Millisecond 4 prints as
// "004". The text is not used as a format string: "100% %s%d" stays as it is, and empty text still
// gives a full line.
TEST(LogFormat, LineHasTimestampPaddedLevelThreadIdAndTextAsIs) {
  const struct {
    int level;
    DWORD threadId;
    const char* text;
    const char* expected;
  } cases[] = {
      {4, 12, "Installing", "2024-03-05 07:08:09.004 INFO    [12] Installing\r\n"},
      {8, 4294967295u, "x", "2024-03-05 07:08:09.004 ERROR   [4294967295] x\r\n"},
      {16, 1, "'a' installation package does not exist.",
       "2024-03-05 07:08:09.004 WARNING [1] 'a' installation package does not exist.\r\n"},
      {12345678, 7, "odd level", "2024-03-05 07:08:09.004 12345678 [7] odd level\r\n"},
      {4, 7, "100% %s%d", "2024-03-05 07:08:09.004 INFO    [7] 100% %s%d\r\n"},
      {4, 7, "", "2024-03-05 07:08:09.004 INFO    [7] \r\n"},
  };
  // Fields chosen below ten, so the expected strings show that month, day, hour, minute and second
  // are zero-padded to two digits.
  const SYSTEMTIME time = Time(2024, 3, 5, 7, 8, 9, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatLogLine(time, c.level, c.threadId, c.text), c.expected);
  }
}

TEST(LogFormat, RunHeaderNamesStartExecutableAndProcess) {
  // 999 milliseconds on the last second of a year shows that the time is printed as given, not
  // rounded into the next second.
  EXPECT_EQ(FormatRunHeader(Time(2031, 12, 31, 23, 59, 58, 999), "C:\\pkg\\setup.exe", 4242),
            "==== 2031-12-31 23:59:58.999 started C:\\pkg\\setup.exe, process 4242 ====\r\n");
}

}  // namespace
