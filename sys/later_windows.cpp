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
