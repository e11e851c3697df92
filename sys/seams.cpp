#include "sys/seams.h"

#include <shlobj.h>

#include "sys/framework.h"
#include "sys/seams_testing.h"

namespace {

BOOL RealIsUserAnAdmin() { return IsUserAnAdmin(); }
BOOL RealShellExecuteEx(SHELLEXECUTEINFOA* info) { return ShellExecuteExA(info); }

IsUserAnAdminFn g_isUserAnAdmin = RealIsUserAnAdmin;
ShellExecuteExFn g_shellExecuteEx = RealShellExecuteEx;
FrameworkStartFn g_frameworkStart = FrameworkStart;

}  // namespace

BOOL SeamIsUserAnAdmin() { return g_isUserAnAdmin(); }
BOOL SeamShellExecuteEx(SHELLEXECUTEINFOA* info) { return g_shellExecuteEx(info); }
BOOL SeamFrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand) {
  return g_frameworkStart(instance, commandLine, showCommand);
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
