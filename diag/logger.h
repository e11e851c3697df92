// The logging channel. Every line of the program goes through WriteLog or
// WriteLogF: to the logging object of "TallyxDll.dll" when that library lies
// beside the executable, otherwise to standard output and the debug mailslot.
// Logging never fails towards its caller.
#pragma once

#include <windows.h>

enum LogLevel : int {
  LOG_INFO = 4,      // progress
  LOG_ERROR = 8,     // failures, start-up messages, the USB step's announcement
  LOG_WARNING = 16,  // a package file is missing
};

// Hands `text` on unchanged (it is not a format). A null text outputs nothing.
void WriteLog(int level, const char* text);

// Formats into a 1024-byte buffer, so the line is cut to 1023 characters.
// A null format outputs nothing.
void WriteLogF(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The object that the logging library's factory hands out. Only the sixth
// virtual function is ever called; the first five keep their slots.
class ILogFileInstance {
 public:
  virtual void Reserved0() = 0;
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Write(int level, const char* text) = 0;
};

// The logging library's file name, looked for beside the executable.
extern const char kLoggingLibraryFile[];

// Exported by "TallyxDll.dll": takes the calling thread's id.
using GetTallyxFileInstanceFn = ILogFileInstance*(WINAPI*)(DWORD threadId);

// The one process-wide channel: the mailslot handle and the lock around the
// library lookup. The program defines exactly one, during static
// initialisation; while none exists, lines go to standard output only.
class CDebugChannel {
 public:
  CDebugChannel();
  ~CDebugChannel();
  CDebugChannel(const CDebugChannel&) = delete;
  CDebugChannel& operator=(const CDebugChannel&) = delete;

  // The channel constructed last and not yet destroyed, or null.
  static CDebugChannel* Current();

  // The library's logging object for the calling thread, or null. Loads the
  // library on first success; retries the load on every call until then.
  ILogFileInstance* GetLogFileInstance();

  // Sends `text` as one mailslot message (no line end). Opens the mailslot
  // lazily; a failed write closes it so that the next call reopens it.
  void WriteMailslot(const char* text);

 private:
  HANDLE mailslot_;
  const char* const mailslotName_;
  CRITICAL_SECTION lock_;
};

// Loads "TallyxDll.dll" from the executable's folder into `*slot` and returns
// it; null (also stored) when it cannot be loaded. DLLs that it imports are
// taken from its folder (see DependenciesBesideLibraryLoadFlags). When the
// program carries fingerprints, a library that fails its check is not
// loaded: one line says why, and it is not tried again.
HMODULE LoadLoggingLibrary(HMODULE* slot);

// Frees the logging library if it was loaded. Registered to run at exit.
void FreeLoggingLibrary();
