// The text of the log file: one line per logged text, one header per run.
#pragma once

#include <windows.h>

#include <string>

// "INFO", "ERROR" or "WARNING" for the program's three levels; any other
// level as its decimal number.
std::string LevelName(int level);

// One log file line: "YYYY-MM-DD hh:mm:ss.mmm LEVEL   [thread id] text\r\n".
// The level name is padded to seven characters so that the texts align.
std::string FormatLogLine(const SYSTEMTIME& time, int level, DWORD threadId,
                          const char* text);

// The line that opens a run's lines:
// "==== YYYY-MM-DD hh:mm:ss.mmm started C:\path\prog.exe, process N ====\r\n".
std::string FormatRunHeader(const SYSTEMTIME& processStart, const char* exePath,
                            DWORD processId);
