// TallyxDll.dll: the logging library that setup.exe loads from its folder.
// It hands out one logging object per thread; all of them write through the
// one process-wide CLogWriter. The library owns the objects until it unloads.
#include <windows.h>

#include <map>
#include <memory>

#include "diag/logger.h"
#include "logging/log_writer.h"

namespace {

class CLogFileInstance final : public ILogFileInstance {
 public:
  CLogFileInstance(CLogWriter* writer, DWORD threadId) : writer_(writer), threadId_(threadId) {}

  // The host calls only Write; the other slots exist for the table's layout.
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}

  void Write(int level, const char* text) override {
    // Nothing may escape into the host, not even an allocation failure.
    try {
      writer_->Write(threadId_, level, text);
    } catch (...) {
    }
  }

 private:
  CLogWriter* const writer_;
  const DWORD threadId_;
};

// Built at the first request, not at load time: finding the log folder
// needs the shell, which must not run under the loader lock.
class CLogLibrary {
 public:
  CLogLibrary() : writer_(DefaultLogLocation(), kDebugMailslotName) {
    InitializeCriticalSection(&lock_);
  }
  ~CLogLibrary() { DeleteCriticalSection(&lock_); }

  ILogFileInstance* InstanceFor(DWORD threadId) {
    EnterCriticalSection(&lock_);
    std::unique_ptr<CLogFileInstance>& instance = instances_[threadId];
    if (!instance) instance.reset(new CLogFileInstance(&writer_, threadId));
    ILogFileInstance* result = instance.get();
    LeaveCriticalSection(&lock_);
    return result;
  }

 private:
  CLogWriter writer_;
  CRITICAL_SECTION lock_;
  std::map<DWORD, std::unique_ptr<CLogFileInstance>> instances_;
};

}  // namespace

// Exported undecorated through TallyxDll.def. Null only when memory runs out,
// which sends the host's line to its own fallback output.
extern "C" ILogFileInstance* WINAPI GetTallyxFileInstance(DWORD threadId) {
  try {
    static CLogLibrary library;
    return library.InstanceFor(threadId);
  } catch (...) {
    return nullptr;
  }
}
