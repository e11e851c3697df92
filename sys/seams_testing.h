// Test-only overrides for sys/seams.h. Pass nullptr to restore the real call.
#pragma once

#include "sys/seams.h"

using IsUserAnAdminFn = BOOL (*)();
using ShellExecuteExFn = BOOL (*)(SHELLEXECUTEINFOA* info);
using FrameworkStartFn = BOOL (*)(HINSTANCE instance, LPSTR commandLine, int showCommand);
using GetUniversalNameFn = DWORD (*)(const char* localPath, DWORD infoLevel, void* buffer,
                                     DWORD* bufferSize);

void SetIsUserAnAdminOverride(IsUserAnAdminFn fn);
void SetShellExecuteExOverride(ShellExecuteExFn fn);
void SetFrameworkStartOverride(FrameworkStartFn fn);
void SetGetUniversalNameOverride(GetUniversalNameFn fn);
