// Helpers of the logging tests: the build's programs, reading the log file
// format back, and child processes that the tests steer themselves.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "tests/common/test_support.h"

namespace logtest {

const char kDebugMailslot[] = "\\\\.\\mailslot\\QRVD_DEBUG";

// A program or library of this build, by its path below the build folder.
inline std::string BuildOutput(const std::string& relative) {
  return test::ModuleFolder() + "\\..\\..\\" + relative;
}

// The programs under test: in the i686 tests, those of the release build.
inline std::string SetupExe() { return test::ShippedProgram("app\\setup.exe"); }
inline std::string TallyxDll() { return test::ShippedProgram("logging\\TallyxDll.dll"); }
inline std::string LogviewExe() { return test::ShippedProgram("tools\\logview\\logview.exe"); }

// The folder where the library puts the logs of every program.
inline std::string LogFolder() {
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::string(folder) + "\\Tallyx\\Logs";
}

// A program name no other test of this run uses, so that its log file,
// which follows the program's name, is its own.
inline std::string UniqueProgramName(const std::string& prefix) {
  static int counter = 0;
  return prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return lines;
}

// A program that logs through the real logger: setup.exe itself, and a host
// whose lines the test chooses (setup.exe's lines depend on the machine and
// on how far its installation sequence has come).
struct HostCase {
  const char* name;
  const char* program;  // below the build folder
  bool shipped;         // one of the programs under test (ShippedProgram)
  const char* arguments;
  std::vector<std::string> levels;  // each line's level name, when known
};

inline void PrintTo(const HostCase& host, std::ostream* out) { *out << host.name; }

inline const HostCase kHosts[] = {
    {"setup", "app\\setup.exe", true, "", {}},
    {"host", "tests\\fixtures\\tallyx_host\\tallyx_host.exe", false,
     "4 \"Installing 'x'.\" 16 \"'y' installation package does not exist.\" 5 \"100% %s\" "
     "8 \"VAQ installer package doesn't exist\"",
     {"INFO", "WARNING", "5", "ERROR"}},
};

inline std::string HostProgram(const HostCase& host) {
  return host.shipped ? test::ShippedProgram(host.program) : BuildOutput(host.program);
}

struct LogFileLine {
  bool isHeader = false;
  std::string exePath;  // header only
  DWORD processId = 0;  // header only
  std::string level;
  DWORD threadId = 0;
  std::string text;
};

// Parses a log file's content; a line in neither form fails the test.
inline std::vector<LogFileLine> ParseLogFile(const std::string& content) {
  static const std::regex header(R"(==== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} started (.*), process (\d+) ====)");
  static const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\S+) *\[(\d+)\] (.*))");
  std::vector<LogFileLine> parsed;
  for (const std::string& text : SplitLines(content)) {
    std::smatch match;
    LogFileLine entry;
    if (std::regex_match(text, match, header)) {
      entry.isHeader = true;
      entry.exePath = match[1];
      entry.processId = std::stoul(match[2]);
    } else if (std::regex_match(text, match, line)) {
      entry.level = match[1];
      entry.threadId = std::stoul(match[2]);
      entry.text = match[3];
    } else {
      ADD_FAILURE() << "malformed log line: " << text;
      continue;
    }
    parsed.push_back(entry);
  }
  return parsed;
}

inline std::vector<std::string> TextsOf(const std::vector<LogFileLine>& lines) {
  std::vector<std::string> texts;
  for (const LogFileLine& line : lines) {
    if (!line.isHeader) texts.push_back(line.text);
  }
  return texts;
}

// A started process with its handles; terminated if still running at the end.
class Process {
 public:
  // Starts `commandLine` with `flags` (CREATE_SUSPENDED...), standard output
  // and error to `output` (NUL when null). False when it could not start.
  bool Start(const std::string& commandLine, DWORD flags = 0, HANDLE output = nullptr) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    UniqueFileHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.Get();
    startup.hStdOutput = output ? output : nul.Get();
    startup.hStdError = output ? output : nul.Get();
    PROCESS_INFORMATION info = {};
    std::string mutableLine = commandLine;
    if (!CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &startup, &info)) {
      return false;
    }
    process_.Reset(info.hProcess);
    thread_.Reset(info.hThread);
    id_ = info.dwProcessId;
    return true;
  }

  ~Process() {
    if (process_.IsValid() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.Get(), 1);
      WaitForSingleObject(process_.Get(), INFINITE);
    }
  }

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.Get(); }
  void Resume() { ResumeThread(thread_.Get()); }
  void Terminate() { TerminateProcess(process_.Get(), 0); }

  // The full exit code, or WAIT_TIMEOUT when it did not end within a
  // generous limit (the process is then left to the destructor).
  DWORD Wait(DWORD timeoutMs = 120000) {
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
  }

 private:
  UniqueHandleNull process_, thread_;
  DWORD id_ = 0;
};

// Waits until someone reads the debug mailslot, or until `viewer` ends
// first (then false).
inline bool WaitForMailslotReader(Process& viewer) {
  for (int i = 0; i < 6000; ++i) {
    UniqueFileHandle slot(CreateFileA(kDebugMailslot, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (slot.IsValid()) return true;
    if (WaitForSingleObject(viewer.Handle(), 10) == WAIT_OBJECT_0) return false;
  }
  return false;
}

// An inheritable handle to a new file, for a child's standard output.
inline UniqueFileHandle CreateOutputFile(const std::string& path) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  return UniqueFileHandle(CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace logtest
