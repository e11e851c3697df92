#include "sys/later_windows.h"

#include "sys/later_windows_testing.h"

namespace {

bool g_laterFunctionsHidden = false;

}  // namespace

void HideLaterWindowsFunctions(bool hidden) { g_laterFunctionsHidden = hidden; }

FARPROC FindLaterWindowsFunction(const char* module, const char* function) {
  if (g_laterFunctionsHidden) return nullptr;
  // Only modules that every process has loaded: no load by name, no search.
  const HMODULE loaded = GetModuleHandleA(module);
  return loaded != nullptr ? GetProcAddress(loaded, function) : nullptr;
}

namespace {

using CancelSynchronousIoFn = BOOL(WINAPI*)(HANDLE);

CancelSynchronousIoFn FindCancelSynchronousIo() {
  return reinterpret_cast<CancelSynchronousIoFn>(reinterpret_cast<void*>(
      FindLaterWindowsFunction("kernel32.dll", "CancelSynchronousIo")));
}

}  // namespace

bool CanCancelSynchronousIo() { return FindCancelSynchronousIo() != nullptr; }

BOOL CancelSynchronousIoOrLeaveRunning(HANDLE thread) {
  const CancelSynchronousIoFn cancel = FindCancelSynchronousIo();
  if (cancel == nullptr) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  return cancel(thread);
}
