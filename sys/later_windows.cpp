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

// Only the W forms: Wine's CreateBoundaryDescriptorA is a stub that ends the
// calling process. Wine has CreateBoundaryDescriptorW, which fails, and none
// of the others, so there only the failures are seen.
namespace {

template <typename Function>
Function FindKernel32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(FindLaterWindowsFunction("kernel32.dll", name)));
}

template <typename Result>
Result NotImplemented(Result failure) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return failure;
}

}  // namespace

HANDLE CreateBoundaryDescriptorOrFail(const wchar_t* name) {
  using Fn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
  const Fn create = FindKernel32Function<Fn>("CreateBoundaryDescriptorW");
  return create != nullptr ? create(name, 0) : NotImplemented<HANDLE>(nullptr);
}

BOOL AddSidToBoundaryDescriptorOrFail(HANDLE* boundary, PSID sid) {
  using Fn = BOOL(WINAPI*)(HANDLE*, PSID);
  const Fn add = FindKernel32Function<Fn>("AddSIDToBoundaryDescriptor");
  return add != nullptr ? add(boundary, sid) : NotImplemented<BOOL>(FALSE);
}

void DeleteBoundaryDescriptorIfAny(HANDLE boundary) {
  using Fn = VOID(WINAPI*)(HANDLE);
  const Fn remove = FindKernel32Function<Fn>("DeleteBoundaryDescriptor");
  if (boundary != nullptr && remove != nullptr) remove(boundary);
}

HANDLE CreatePrivateNamespaceOrFail(SECURITY_ATTRIBUTES* attributes, HANDLE boundary,
                                    const wchar_t* alias) {
  using Fn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
  const Fn create = FindKernel32Function<Fn>("CreatePrivateNamespaceW");
  return create != nullptr ? create(attributes, boundary, alias) : NotImplemented<HANDLE>(nullptr);
}

HANDLE OpenPrivateNamespaceOrFail(HANDLE boundary, const wchar_t* alias) {
  using Fn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
  const Fn open = FindKernel32Function<Fn>("OpenPrivateNamespaceW");
  return open != nullptr ? open(boundary, alias) : NotImplemented<HANDLE>(nullptr);
}

void ClosePrivateNamespaceIfAny(HANDLE privateNamespace) {
  using Fn = BOOLEAN(WINAPI*)(HANDLE, ULONG);
  const Fn close = FindKernel32Function<Fn>("ClosePrivateNamespace");
  if (privateNamespace != nullptr && close != nullptr) close(privateNamespace, 0);
}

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
