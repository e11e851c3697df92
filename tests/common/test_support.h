// Helpers shared by the test programs.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diag/logger.h"

namespace test {

struct LogLine {
  int level;
  std::string text;
  bool operator==(const LogLine& other) const {
    return level == other.level && text == other.text;
  }
};

// Readable test failure messages.
inline void PrintTo(const LogLine& line, std::ostream* out) {
  *out << "{" << line.level << ", \"" << line.text << "\"}";
}

// Collects every logged line while it lives (the logger's redirect hook).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  std::vector<std::string> Texts() const;
  void Clear() { lines_.clear(); }

 private:
  static void Sink(int level, const char* text, void* context);
  std::vector<LogLine> lines_;
};

// The folder of the running test program, without a trailing backslash.
std::string ModuleFolder();

// A program of the build under test (setup.exe, TallyxDll.dll, logview.exe)
// by its path below that build's folder, e.g. "app\setup.exe": below
// SETUP_PROGRAMS_DIR when set (the i686 tests run the release build's
// files), else below the folder of this test build.
std::string ShippedProgram(const std::string& relative);

// A new empty folder below the system's temporary folder; removed with its
// contents by the destructor.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "t");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string Join(const std::string& relative) const { return path_ + "\\" + relative; }

 private:
  std::string path_;
};

// Writes `content` to `path`, creating missing folders on the way.
bool WriteFileText(const std::string& path, const std::string& content);
std::string ReadFileText(const std::string& path);
bool CreateFolders(const std::string& path);
// Removes `path` and what it holds. A link to a folder (a reparse point) is
// removed itself, with what it leads to left alone.
void RemoveTree(const std::string& path);

// Wine starts Linux programs too: these make what Windows programs cannot
// make under Wine. The Linux path of a Windows path (empty when Wine has
// none); a symbolic link `link` to `target` (a Linux link, so that `target`
// may also be relative); its removal (Windows calls would remove the folder
// it leads to); a new owner for `path`, by Linux user name. True when the
// Linux command succeeded.
std::string LinuxPath(const std::string& windowsPath);
bool MakeLinuxSymlink(const std::string& target, const std::string& link);
bool RemoveLinuxLink(const std::string& link);
bool ChangeLinuxOwner(const std::string& path, const std::string& user);

// Wine fixes the Windows version a process sees when it starts, from the
// "Version" setting; under HKCU\Software\Wine\AppDefaults\<program> it
// holds for programs of that file name only, so nothing else running
// meanwhile is affected. `wineVersion`: "winxp64", "vista", "win7", "win10".
void SetProgramWindowsVersion(const std::string& program, const std::string& wineVersion);

// SetProgramWindowsVersion while it lives; then the program's setting goes.
class ProgramWindowsVersion {
 public:
  ProgramWindowsVersion(const std::string& program, const std::string& wineVersion);
  ~ProgramWindowsVersion();
  ProgramWindowsVersion(const ProgramWindowsVersion&) = delete;
  ProgramWindowsVersion& operator=(const ProgramWindowsVersion&) = delete;

 private:
  std::string program_;
};

// FILETIME from and to its count of 100-nanosecond ticks.
inline FILETIME MakeFileTime(ULONGLONG ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}
inline ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct ChildResult {
  DWORD startError = 0;   // CreateProcess failure, 0 when started
  DWORD exitCode = 0;     // the full 32-bit exit code
  std::string output;     // standard output and standard error, as bytes
};

// Runs `commandLine` with its output collected through a pipe and waits for
// its end (at most `timeoutMs`; a child still running then is terminated and
// reported with exit code WAIT_TIMEOUT).
ChildResult RunChild(const std::string& commandLine,
                     const std::string& workingFolder = std::string(),
                     DWORD timeoutMs = 120000);

}  // namespace test
