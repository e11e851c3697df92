/*
 * Every OS call here goes through a file-local function pointer that starts at the real call. Each
 * Seam function only calls through its pointer, and each Set...Override function replaces that
 * pointer. Passing null restores the real call, so a test undoes its replacement by passing
 * nullptr. The real network-name lookup loads mpr.dll anew for every call and frees it before
 * returning.
 */
#include "sys/seams.h"

#include <shlobj.h>

#include "sys/framework.h"
#include "sys/seams_testing.h"

namespace {

BOOL RealIsUserAnAdmin() { return IsUserAnAdmin(); }
BOOL RealShellExecuteEx(SHELLEXECUTEINFOA* info) { return ShellExecuteExA(info); }
BOOL RealAssignProcessToJobObject(HANDLE job, HANDLE process) {
  return AssignProcessToJobObject(job, process);
}

using WNetGetUniversalNameAFn = DWORD(WINAPI*)(LPCSTR, DWORD, LPVOID, LPDWORD);

// mpr.dll is not among the DLLs that Windows always takes from the system
// folder: imported, it would be sought beside setup.exe first, at every
// start. So it is loaded by its full path, and only when needed.
DWORD RealGetUniversalName(const char* localPath, DWORD infoLevel, void* buffer,
                           DWORD* bufferSize) {
  const char kMpr[] = "\\mpr.dll";
  char path[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // sizeof(kMpr) counts the terminating zero, so a 251-character system folder plus 9 makes 260
  // and still fits. A folder too long for the buffer makes GetSystemDirectoryA return more than
  // MAX_PATH, which this check also rejects.
  if (length == 0 || length + sizeof(kMpr) > MAX_PATH) return ERROR_PATH_NOT_FOUND;
  lstrcatA(path, kMpr);
  const HMODULE mpr = LoadLibraryExA(path, nullptr, 0);
  if (mpr == nullptr) return GetLastError();
  // The cast through void* turns the FARPROC into the typed pointer; a missing export gives
  // ERROR_PROC_NOT_FOUND below.
  const auto lookup = reinterpret_cast<WNetGetUniversalNameAFn>(
      reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetUniversalNameA")));
  const DWORD result =
      lookup != nullptr ? lookup(localPath, infoLevel, buffer, bufferSize) : ERROR_PROC_NOT_FOUND;
  // The library is freed only after the call, so `lookup` is never used once its module is
  // unloaded.
  FreeLibrary(mpr);
  return result;
}

// These are static initialisers, so every seam works before any override is set.
IsUserAnAdminFn g_isUserAnAdmin = RealIsUserAnAdmin;
ShellExecuteExFn g_shellExecuteEx = RealShellExecuteEx;
FrameworkStartFn g_frameworkStart = FrameworkStart;
GetUniversalNameFn g_getUniversalName = RealGetUniversalName;
AssignProcessToJobObjectFn g_assignProcessToJobObject = RealAssignProcessToJobObject;

}  // namespace

BOOL SeamIsUserAnAdmin() { return g_isUserAnAdmin(); }
BOOL SeamShellExecuteEx(SHELLEXECUTEINFOA* info) { return g_shellExecuteEx(info); }
BOOL SeamFrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand) {
  return g_frameworkStart(instance, commandLine, showCommand);
}
DWORD SeamGetUniversalName(const char* localPath, DWORD infoLevel, void* buffer,
                           DWORD* bufferSize) {
  return g_getUniversalName(localPath, infoLevel, buffer, bufferSize);
}
BOOL SeamAssignProcessToJobObject(HANDLE job, HANDLE process) {
  return g_assignProcessToJobObject(job, process);
}

void SetIsUserAnAdminOverride(IsUserAnAdminFn fn) {
  // Null puts back the real call, so an override ends with SetIsUserAnAdminOverride(nullptr); the
  // other setters behave the same way.
  g_isUserAnAdmin = fn != nullptr ? fn : RealIsUserAnAdmin;
}
void SetShellExecuteExOverride(ShellExecuteExFn fn) {
  g_shellExecuteEx = fn != nullptr ? fn : RealShellExecuteEx;
}
void SetFrameworkStartOverride(FrameworkStartFn fn) {
  g_frameworkStart = fn != nullptr ? fn : FrameworkStart;
}
void SetGetUniversalNameOverride(GetUniversalNameFn fn) {
  g_getUniversalName = fn != nullptr ? fn : RealGetUniversalName;
}
void SetAssignProcessToJobObjectOverride(AssignProcessToJobObjectFn fn) {
  g_assignProcessToJobObject = fn != nullptr ? fn : RealAssignProcessToJobObject;
}
