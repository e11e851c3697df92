/*
 * Implements the shared test helpers: a log capture that routes logger output into a vector, file
 * and folder helpers, and Wine helpers that run Linux shell commands. It also sets per-program
 * Wine version settings under HKEY_CURRENT_USER and provides RunChild, which runs a program with
 * its standard output and error gathered through one pipe. LinuxPath underlies every Linux helper,
 * and RemoveTree calls RemoveLinuxLink for reparse points so that a linked folder's target is
 * kept. Scratch names join the process id with a per-function counter to keep concurrent test
 * processes apart.
 */
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include "diag/logger_testing.h"
#include "sys/handles.h"

namespace test {

namespace {

// Reads only while PeekNamedPipe reports bytes already available, so it never blocks on a pipe
// whose write end is still open. It stops when the pipe is empty or broken, or when a read returns
// nothing.
void DrainPipe(HANDLE pipe, std::string* output) {
  char buffer[4096];
  DWORD available = 0, read = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    output->append(buffer, read);
  }
}

}  // namespace

// Registers this object as the redirect's context; Sink casts it back to reach lines_.
LogCapture::LogCapture() { SetLogRedirect(&LogCapture::Sink, this); }
LogCapture::~LogCapture() { SetLogRedirect(nullptr, nullptr); }

// The text is copied into a std::string, so the logger's buffer need not outlive the call.
void LogCapture::Sink(int level, const char* text, void* context) {
  static_cast<LogCapture*>(context)->lines_.push_back({level, text});
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const LogLine& line : lines_) texts.push_back(line.text);
  return texts;
}

// With a null module, GetModuleFileNameA gives the running executable's path, and removing the
// file name leaves its folder.
std::string ModuleFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  PathRemoveFileSpecA(path);
  return path;
}

// The variable is used only when it fits the buffer. A length of 0 means unset or empty, and
// MAX_PATH or more means it was not copied; either case falls back to two levels above the test
// program's folder.
std::string ShippedProgram(const std::string& relative) {
  char folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("SETUP_PROGRAMS_DIR", folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) return std::string(folder) + "\\" + relative;
  return ModuleFolder() + "\\..\\..\\" + relative;  // tests/<folder>/<program>.exe
}

// Retries with the next counter value until CreateDirectoryA makes a new folder, so a leftover
// folder with the same name is skipped rather than reused.
ScratchFolder::ScratchFolder(const std::string& prefix) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  static int counter = 0;
  for (;;) {
    path_ = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

// Creates parents first, recursively. An empty path, a root or any path that already exists counts
// as success, and so does ERROR_ALREADY_EXISTS when another creator got there first.
bool CreateFolders(const std::string& path) {
  if (path.empty() || PathIsRootA(path.c_str())) return true;
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  char parent[MAX_PATH] = {};
  lstrcpynA(parent, path.c_str(), MAX_PATH);
  // PathRemoveFileSpecA returns false when there was nothing to remove, which ends the recursion
  // at a bare name.
  if (PathRemoveFileSpecA(parent) && !CreateFolders(parent)) return false;
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileText(const std::string& path, const std::string& content) {
  char parent[MAX_PATH] = {};
  lstrcpynA(parent, path.c_str(), MAX_PATH);
  // The folder result is not checked here; if creation failed, CreateFileA fails and the function
  // returns false.
  if (PathRemoveFileSpecA(parent)) CreateFolders(parent);
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  // Success needs the whole content written by one call, and CREATE_ALWAYS truncates an existing
  // file first.
  return WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr) &&
         written == content.size();
}

std::string ReadFileText(const std::string& path) {
  // All sharing flags let files still held open by the program under test be read. A missing or
  // unopenable file yields an empty string, just as an empty file does.
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string content;
  if (!file.IsValid()) return content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    content.append(buffer, read);
  }
  return content;
}

// The reparse point check comes first, so a link is removed through Linux rm instead of being
// walked into, which would delete what it leads to.
void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveLinuxLink(path);
    return;
  }
  WIN32_FIND_DATAA data;
  UniqueFindHandle find(FindFirstFileA((path + "\\*").c_str(), &data));
  if (find.IsValid()) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      // Setting normal attributes clears flags such as read-only, which would make the following
      // delete fail.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find.Get(), &data));
  }
  // Runs after the children are gone; a failure here is ignored.
  RemoveDirectoryA(path.c_str());
}

// wine_get_unix_file_name is looked up in Wine's kernel32. Where it is absent, the empty result
// makes every Linux helper return false.
std::string LinuxPath(const std::string& windowsPath) {
  using UnixFileNameFn = char*(CDECL*)(const WCHAR*);
  const auto unixFileName = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  WCHAR wide[MAX_PATH] = {};
  if (unixFileName == nullptr ||
      MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH) == 0) {
    return std::string();
  }
  char* unixPath = unixFileName(wide);
  if (unixPath == nullptr) return std::string();
  const std::string result = unixPath;
  // The returned path lives on the process heap, so it is freed there after being copied.
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

namespace {

// Wine starts a Linux program without a process handle to wait for, so the
// shell that runs `command` reports its exit status in a file.
bool RunLinuxCommand(const std::string& command) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  static int counter = 0;
  // The Windows path of the marker file is polled below, and its Linux path is the one the shell
  // writes to.
  const std::string done = std::string(temp) + "linux_done_" +
                           std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(++counter);
  const std::string doneLinux = LinuxPath(done);
  if (doneLinux.empty()) return false;
  DeleteFileA(done.c_str());
  // The status goes to a .tmp file that is then renamed, so the marker appears only when complete
  // and the poll never reads a partial status.
  std::string commandLine = "\"Z:\\bin\\sh\" -c \"" + command + "; echo $? >'" + doneLinux +
                            ".tmp' && mv '" + doneLinux + ".tmp' '" + doneLinux + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << commandLine << ": " << GetLastError();
    return false;
  }
  // Both handles are closed at once, because completion is learned only from the marker file.
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  // At most 6000 waits of 10 ms, about a minute. A marker still missing then reads as an empty
  // status, which counts as failure.
  for (int i = 0; i < 6000 && GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(10);
  }
  const std::string status = ReadFileText(done);
  DeleteFileA(done.c_str());
  // The status is the shell's $? plus the newline from echo, so only "0\n" counts as success.
  EXPECT_EQ(status, "0\n") << command;
  return status == "0\n";
}

std::string Quoted(const std::string& linuxPath) { return "'" + linuxPath + "'"; }

}  // namespace

bool MakeLinuxSymlink(const std::string& target, const std::string& link) {
  // A target without a backslash goes to ln unchanged, so a relative target stays relative to the
  // link's folder.
  const bool relative = target.find('\\') == std::string::npos;
  const std::string linkPath = LinuxPath(link);
  const std::string targetPath = relative ? target : LinuxPath(target);
  if (linkPath.empty() || targetPath.empty()) return false;
  return RunLinuxCommand("ln -s " + Quoted(targetPath) + " " + Quoted(linkPath));
}

bool RemoveLinuxLink(const std::string& link) {
  const std::string linuxPath = LinuxPath(link);
  return !linuxPath.empty() && RunLinuxCommand("rm " + Quoted(linuxPath));
}

bool ChangeLinuxOwner(const std::string& path, const std::string& user) {
  const std::string linuxPath = LinuxPath(path);
  return !linuxPath.empty() && RunLinuxCommand("chown " + user + " " + Quoted(linuxPath));
}

namespace {
std::string AppDefaultsKey(const std::string& program) {
  return "Software\\Wine\\AppDefaults\\" + program;
}
}  // namespace

void SetProgramWindowsVersion(const std::string& program, const std::string& wineVersion) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, AppDefaultsKey(program).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot set the Windows version of " << program;
    return;
  }
  // The stored size counts the terminating zero that REG_SZ data carries.
  RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(wineVersion.c_str()),
                 static_cast<DWORD>(wineVersion.size() + 1));
  RegCloseKey(key);
}

ProgramWindowsVersion::ProgramWindowsVersion(const std::string& program,
                                             const std::string& wineVersion)
    : program_(program) {
  SetProgramWindowsVersion(program, wineVersion);
}

ProgramWindowsVersion::~ProgramWindowsVersion() {
  // Deletes the program's whole AppDefaults key, with any other setting under it.
  RegDeleteTreeA(HKEY_CURRENT_USER, AppDefaultsKey(program_).c_str());
}

ChildResult RunChild(const std::string& commandLine, const std::string& workingFolder,
                     DWORD timeoutMs) {
  ChildResult result;
  // Both pipe ends start out inheritable; the read end is then made non-inheritable so that only
  // the write end, with NUL as standard input, reaches the child.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  UniqueHandleNull readEnd, writeEnd;
  if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &inheritable, 0)) {
    result.startError = GetLastError();
    return result;
  }
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  UniqueFileHandle nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul.Get();
  startup.hStdOutput = writeEnd.Get();
  startup.hStdError = writeEnd.Get();
  PROCESS_INFORMATION process = {};
  std::string mutableLine = commandLine;
  if (!CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                      workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                      &process)) {
    result.startError = GetLastError();
    return result;
  }
  UniqueHandleNull processHandle(process.hProcess), threadHandle(process.hThread);
  // Closing the parent's copy of the write end leaves the child and whatever inherits from it as
  // the only writers.
  writeEnd.Close();

  // Poll the pipe instead of reading to its end: grandchildren (msiexec's
  // helpers) may inherit the write end and keep it open after the child ends.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    DrainPipe(readEnd.Get(), &result.output);
    // Each pass waits up to 10 ms for the process, so the pipe is drained about every 10 ms and a
    // full buffer does not stall the child.
    if (WaitForSingleObject(processHandle.Get(), 10) == WAIT_OBJECT_0) break;
    if (GetTickCount64() > deadline) {
      // A terminated child gets exit code WAIT_TIMEOUT. Waiting after TerminateProcess lets
      // GetExitCodeProcess read that code and not STILL_ACTIVE.
      TerminateProcess(processHandle.Get(), WAIT_TIMEOUT);
      WaitForSingleObject(processHandle.Get(), INFINITE);
      break;
    }
  }
  // A final drain picks up output written between the last poll and the exit.
  DrainPipe(readEnd.Get(), &result.output);
  GetExitCodeProcess(processHandle.Get(), &result.exitCode);
  return result;
}

}  // namespace test
