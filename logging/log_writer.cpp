#include "logging/log_writer.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <utility>

#include "logging/log_format.h"

const char kDebugMailslotName[] = "\\\\.\\mailslot\\QRVD_DEBUG";

namespace {

// Setup runs elevated or as SYSTEM from deployment tools, so a per-user
// folder would scatter the logs; the machine-wide one is where they are sought.
const char kLogFolder[] = "Tallyx\\Logs";

SYSTEMTIME ProcessStartTime() {
  FILETIME created = {}, exited = {}, kernel = {}, user = {}, local = {};
  SYSTEMTIME time = {};
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
      FileTimeToLocalFileTime(&created, &local) && FileTimeToSystemTime(&local, &time)) {
    return time;
  }
  GetLocalTime(&time);
  return time;
}

std::string RunHeader() {
  char exePath[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exePath, MAX_PATH);
  return FormatRunHeader(ProcessStartTime(), exePath, GetCurrentProcessId());
}

}  // namespace

LogLocation DefaultLogLocation() {
  LogLocation location;
  char folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                              folder))) {
    return location;
  }
  char exePath[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, exePath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return location;
  PathRemoveExtensionA(exePath);
  location.base = folder;
  location.folders = kLogFolder;
  location.fileName = std::string(PathFindFileNameA(exePath)) + ".log";
  return location;
}

CLogWriter::CLogWriter(LogLocation location, std::string mailslotName)
    : location_(std::move(location)),
      mailslotName_(std::move(mailslotName)),
      headerWritten_(false),
      refusalSent_(false) {
  InitializeCriticalSection(&lock_);
}

CLogWriter::~CLogWriter() { DeleteCriticalSection(&lock_); }

void CLogWriter::Write(DWORD threadId, int level, const char* text) {
  if (text == nullptr) return;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  EnterCriticalSection(&lock_);
  if (!location_.FilePath().empty()) {
    const std::string line = FormatLogLine(now, level, threadId, text);
    // The header waits for the first line that reaches the file.
    if (headerWritten_) {
      AppendToFile(line);
    } else if (AppendToFile(RunHeader() + line)) {
      headerWritten_ = true;
    }
  }
  ForwardToMailslot(text);
  LeaveCriticalSection(&lock_);
}

bool CLogWriter::AppendToFile(const std::string& bytes) {
  std::string refusal;
  UniqueFileHandle file(OpenGuardedLogFile(location_, &refusal));
  if (!refusal.empty() && !refusalSent_) {
    ForwardToMailslot(refusal.c_str());
    refusalSent_ = true;
  }
  if (!file.IsValid()) return false;
  // One WriteFile per line keeps lines whole when several runs append.
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) &&
         written == bytes.size();
}

void CLogWriter::ForwardToMailslot(const char* text) {
  if (!mailslot_.IsValid()) {
    mailslot_.Reset(CreateFileA(mailslotName_.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!mailslot_.IsValid()) return;  // no viewer is reading
  }
  DWORD written = 0;
  // A viewer that went away fails the write; the next line looks for a new one.
  if (!WriteFile(mailslot_.Get(), text, static_cast<DWORD>(lstrlenA(text)), &written,
                 nullptr)) {
    mailslot_.Close();
  }
}
