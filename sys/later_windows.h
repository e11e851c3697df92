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
