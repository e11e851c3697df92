// Test-only overrides for sys/seams.h. Pass nullptr to restore the real call.
#pragma once

#include "sys/seams.h"

using IsUserAnAdminFn = BOOL (*)();
using ShellExecuteExFn = BOOL (*)(SHELLEXECUTEINFOA* info);
using FrameworkStartFn = BOOL (*)(HINSTANCE instance, LPSTR commandLine, int showCommand);
using GetUniversalNameFn = DWORD (*)(const char* localPath, DWORD infoLevel, void* buffer,
                                     DWORD* bufferSize);
using AssignProcessToJobObjectFn = BOOL (*)(HANDLE job, HANDLE process);

// Each setter routes the matching seam in sys/seams.h to `fn` in place of the real call. The
// override stays in force until the setter runs again, so tests reset every override they install,
// as EntryTest's TearDown does.
void SetIsUserAnAdminOverride(IsUserAnAdminFn fn);
void SetShellExecuteExOverride(ShellExecuteExFn fn);
void SetFrameworkStartOverride(FrameworkStartFn fn);
void SetGetUniversalNameOverride(GetUniversalNameFn fn);
void SetAssignProcessToJobObjectOverride(AssignProcessToJobObjectFn fn);
