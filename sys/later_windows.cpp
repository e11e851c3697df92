#include "sys/later_windows.h"

#include "sys/later_windows_testing.h"

namespace {

bool g_laterFunctionsHidden = false;

const char kKernel32[] = "kernel32.dll";

// Declared here: the Windows headers offer them only to programs that
// require a later Windows.
using SetDllDirectoryAFn = BOOL(WINAPI*)(LPCSTR pathName);
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD directoryFlags);

template <typename Fn>
Fn FindKernel32Function(const char* function) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(FindLaterWindowsFunction(kKernel32, function)));
}

}  // namespace

void HideLaterWindowsFunctions(bool hidden) { g_laterFunctionsHidden = hidden; }

FARPROC FindLaterWindowsFunction(const char* module, const char* function) {
  if (g_laterFunctionsHidden) return nullptr;
  // Only modules that every process has loaded: no load by name, no search.
  const HMODULE loaded = GetModuleHandleA(module);
  return loaded != nullptr ? GetProcAddress(loaded, function) : nullptr;
}

bool KeepCurrentFolderOutOfDllSearchIfSupported() {
  const auto setDllDirectory = FindKernel32Function<SetDllDirectoryAFn>("SetDllDirectoryA");
  return setDllDirectory != nullptr && setDllDirectory("") != FALSE;
}

bool RestrictDllSearchToSystemFolderIfSupported() {
  const auto setDefaultDllDirectories =
      FindKernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
  return setDefaultDllDirectories != nullptr &&
         setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

DWORD DependenciesBesideLibraryLoadFlags() {
  // The flags came with SetDefaultDllDirectories (the same update); its
  // presence is how Windows says that LoadLibraryEx accepts them.
  if (FindLaterWindowsFunction(kKernel32, "SetDefaultDllDirectories") == nullptr) {
    return LOAD_WITH_ALTERED_SEARCH_PATH;
  }
  return LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
}
