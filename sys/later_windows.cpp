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

template <typename Function>
Function FindKernel32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(FindLaterWindowsFunction("kernel32.dll", name)));
}

}  // namespace

// Both are declared by the Windows headers only for programs that require a
// later Windows, hence the types here.
bool KeepCurrentFolderOutOfDllSearchIfSupported() {
  using Fn = BOOL(WINAPI*)(LPCSTR);
  const Fn setDllDirectory = FindKernel32Function<Fn>("SetDllDirectoryA");
  return setDllDirectory != nullptr && setDllDirectory("") != FALSE;
}

bool RestrictDllSearchToSystemFolderIfSupported() {
  using Fn = BOOL(WINAPI*)(DWORD);
  const Fn setDefaultDllDirectories = FindKernel32Function<Fn>("SetDefaultDllDirectories");
  return setDefaultDllDirectories != nullptr &&
         setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

DWORD DependenciesBesideLibraryLoadFlags() {
  // The flags came with SetDefaultDllDirectories (the same update); its
  // presence is how Windows says that LoadLibraryEx accepts them.
  if (FindKernel32Function<FARPROC>("SetDefaultDllDirectories") == nullptr) {
    return LOAD_WITH_ALTERED_SEARCH_PATH;
  }
  return LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
}
