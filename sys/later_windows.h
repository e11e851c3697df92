// Functions that only later versions of Windows have. The program must load
// on Windows XP SP3, so none of them is imported: each is looked up here, in one place,
// and every wrapper is named for what it does where Windows lacks the function.
#pragma once

#include <windows.h>

// The address of `function` in the already loaded system module `module`
// (e.g. "kernel32.dll"); null when this Windows lacks it, or while tests hide
// later functions. Cheap enough that wrappers look up on every call.
FARPROC FindLaterWindowsFunction(const char* module, const char* function);

// True where one thread can cancel another's blocking read or write
// (CancelSynchronousIo, Windows Vista and later); false on Windows XP.
bool CanCancelSynchronousIo();

// CancelSynchronousIo(thread) where Windows has it. Where it lacks it, the
// thread's I/O goes on undisturbed and the result is FALSE with
// ERROR_CALL_NOT_IMPLEMENTED; callers that must stop such I/O on every
// Windows choose, with CanCancelSynchronousIo, I/O that can be stopped
// otherwise.
BOOL CancelSynchronousIoOrLeaveRunning(HANDLE thread);

// Private object namespaces (Windows Vista and later), whose objects only
// processes within a boundary (a group's members, say) can create. Where
// Windows lacks them, each of these fails (null or FALSE) with
// ERROR_CALL_NOT_IMPLEMENTED, or, for the releases, does nothing.
HANDLE CreateBoundaryDescriptorOrFail(const wchar_t* name);
BOOL AddSidToBoundaryDescriptorOrFail(HANDLE* boundary, PSID sid);
void DeleteBoundaryDescriptorIfAny(HANDLE boundary);
HANDLE CreatePrivateNamespaceOrFail(SECURITY_ATTRIBUTES* attributes, HANDLE boundary,
                                    const wchar_t* alias);
HANDLE OpenPrivateNamespaceOrFail(HANDLE boundary, const wchar_t* alias);
// Closes the handle; the namespace goes once no process holds it open.
void ClosePrivateNamespaceIfAny(HANDLE privateNamespace);

// SetDllDirectoryA(""): DLLs loaded by name are no longer sought in the
// current folder. False, and the search order unchanged, where Windows lacks
// the function (XP before SP1) or the call fails.
bool KeepCurrentFolderOutOfDllSearchIfSupported();

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32): DLLs loaded by name
// (also those that system libraries load on demand) come from the system
// folder only. False, and the search order unchanged, where Windows lacks the
// function (before Windows 8; Windows 7 and Vista without KB2533623).
bool RestrictDllSearchToSystemFolderIfSupported();

// LoadLibraryEx flags for a DLL loaded by its full path whose own imports lie
// beside it: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
// where Windows has them (the same Windows versions as the function above),
// otherwise LOAD_WITH_ALTERED_SEARCH_PATH (its folder first, then the
// standard order). After RestrictDllSearchToSystemFolderIfSupported the
// altered search path would no longer look beside the DLL.
DWORD DependenciesBesideLibraryLoadFlags();
