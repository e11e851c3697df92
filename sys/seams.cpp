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

IsUserAnAdminFn g_isUserAnAdmin = RealIsUserAnAdmin;
ShellExecuteExFn g_shellExecuteEx = RealShellExecuteEx;
FrameworkStartFn g_frameworkStart = FrameworkStart;
AssignProcessToJobObjectFn g_assignProcessToJobObject = RealAssignProcessToJobObject;

}  // namespace

BOOL SeamIsUserAnAdmin() { return g_isUserAnAdmin(); }
BOOL SeamShellExecuteEx(SHELLEXECUTEINFOA* info) { return g_shellExecuteEx(info); }
BOOL SeamFrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand) {
  return g_frameworkStart(instance, commandLine, showCommand);
}
BOOL SeamAssignProcessToJobObject(HANDLE job, HANDLE process) {
  return g_assignProcessToJobObject(job, process);
}

void SetIsUserAnAdminOverride(IsUserAnAdminFn fn) {
  g_isUserAnAdmin = fn != nullptr ? fn : RealIsUserAnAdmin;
}
void SetShellExecuteExOverride(ShellExecuteExFn fn) {
  g_shellExecuteEx = fn != nullptr ? fn : RealShellExecuteEx;
}
void SetFrameworkStartOverride(FrameworkStartFn fn) {
  g_frameworkStart = fn != nullptr ? fn : FrameworkStart;
}
void SetAssignProcessToJobObjectOverride(AssignProcessToJobObjectFn fn) {
  g_assignProcessToJobObject = fn != nullptr ? fn : RealAssignProcessToJobObject;
}
