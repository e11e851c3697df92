#include "diag/logger.h"

#include <shlwapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>

#include "diag/error_names.h"
#include "diag/logger_testing.h"
#include "sys/fingerprints.h"
#include "sys/later_windows.h"

const char kLoggingLibraryFile[] = "TallyxDll.dll";

namespace {

const char kMailslotName[] = "\\\\.\\mailslot\\QRVD_DEBUG";
const char kFactoryExport[] = "GetTallyxFileInstance";

HMODULE g_loggingLibrary = nullptr;
// Set once a library that fails its fingerprint check has been refused: it
// is not tried again during the run.
bool g_loggingLibraryRefused = false;
CDebugChannel* g_channel = nullptr;

LogSinkFn g_redirect = nullptr;
void* g_redirectContext = nullptr;

// Standard output in text mode would turn the line end into "\r\r\n".
void WriteConsoleLine(const char* text) {
  static const bool binary = (_setmode(_fileno(stdout), _O_BINARY), true);
  (void)binary;
  std::fputs(text, stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

// With fingerprints, only the library that the deployment folder was made
// with is loaded, and `checked` keeps it unchanged until the loader has
// mapped it. A missing library is only missing, as without fingerprints.
bool MayLoadLoggingLibrary(const char* path, UniqueFileHandle& checked) {
  if (g_loggingLibraryRefused) return false;
  if (!HasPackageFingerprints()) return true;
  const DWORD result = OpenFingerprintedFile(path, checked);
  if (result == ERROR_SUCCESS) return true;
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return false;
  // Refused before the line is written: writing it comes back here.
  g_loggingLibraryRefused = true;
  if (result == ERROR_INVALID_IMAGE_HASH) {
    WriteLogF(LOG_ERROR,
              "Logging library '%s' does not match its fingerprint; it is not loaded, lines go "
              "to the console and the mailslot.",
              path);
  } else {
    WriteLogF(LOG_ERROR,
              "Check of logging library '%s' fails, last error: %s; it is not loaded, lines go "
              "to the console and the mailslot.",
              path, GetSystemErrorName(static_cast<int>(result)).c_str());
  }
  return false;
}

}  // namespace

void SetLogRedirect(LogSinkFn sink, void* context) {
  g_redirect = sink;
  g_redirectContext = context;
}

CDebugChannel::CDebugChannel()
    : mailslot_(INVALID_HANDLE_VALUE), mailslotName_(kMailslotName) {
  InitializeCriticalSection(&lock_);
  g_channel = this;
}

CDebugChannel::~CDebugChannel() {
  if (g_channel == this) g_channel = nullptr;
  DeleteCriticalSection(&lock_);
  if (mailslot_ != INVALID_HANDLE_VALUE) {
    CloseHandle(mailslot_);
    mailslot_ = INVALID_HANDLE_VALUE;
  }
}

CDebugChannel* CDebugChannel::Current() { return g_channel; }

ILogFileInstance* CDebugChannel::GetLogFileInstance() {
  ILogFileInstance* instance = nullptr;
  EnterCriticalSection(&lock_);
  const DWORD threadId = GetCurrentThreadId();
  if (g_loggingLibrary == nullptr) LoadLoggingLibrary(&g_loggingLibrary);
  if (g_loggingLibrary != nullptr) {
    auto factory = reinterpret_cast<GetTallyxFileInstanceFn>(
        reinterpret_cast<void*>(GetProcAddress(g_loggingLibrary, kFactoryExport)));
    if (factory != nullptr) instance = factory(threadId);
  }
  LeaveCriticalSection(&lock_);
  return instance;
}

void CDebugChannel::WriteMailslot(const char* text) {
  if (text == nullptr) return;
  if (mailslot_ == INVALID_HANDLE_VALUE) {
    mailslot_ = CreateFileA(mailslotName_, GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mailslot_ == INVALID_HANDLE_VALUE) return;  // no reader yet
  }
  DWORD written = 0;
  if (!WriteFile(mailslot_, text, static_cast<DWORD>(lstrlenA(text)), &written,
                 nullptr)) {
    CloseHandle(mailslot_);
    mailslot_ = INVALID_HANDLE_VALUE;
  }
}

HMODULE LoadLoggingLibrary(HMODULE* slot) {
  char path[MAX_PATH] = {};
  HMODULE library = nullptr;
  UniqueFileHandle checked;
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A truncated module path would name the wrong folder: no library then.
  if (length > 0 && length < MAX_PATH && PathRemoveFileSpecA(path) &&
      PathAppendA(path, kLoggingLibraryFile) && MayLoadLoggingLibrary(path, checked)) {
    // DLLs that the library imports are sought beside it, also once the
    // program has restricted the search for names to the system folder.
    library = LoadLibraryExA(path, nullptr, DependenciesBesideLibraryLoadFlags());
  }
  *slot = library;
  return library;
}

void FreeLoggingLibrary() {
  if (g_loggingLibrary != nullptr) {
    FreeLibrary(g_loggingLibrary);
    g_loggingLibrary = nullptr;
  }
}

void WriteLog(int level, const char* text) {
  if (text == nullptr) return;
  if (g_redirect != nullptr) {
    g_redirect(level, text, g_redirectContext);
    return;
  }
  CDebugChannel* channel = CDebugChannel::Current();
  if (channel != nullptr) {
    if (ILogFileInstance* instance = channel->GetLogFileInstance()) {
      instance->Write(level, text);
      return;
    }
  }
  WriteConsoleLine(text);
  if (channel != nullptr) channel->WriteMailslot(text);
}

void WriteLogF(int level, const char* format, ...) {
  if (format == nullptr) return;
  char line[1024] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  WriteLog(level, line);
}
