// The few OS calls that Wine cannot vary for a test (Wine always runs as an
// administrator, never shows an elevation prompt, cannot map a network
// drive, always nests job objects, and our framework start cannot fail on
// demand). The program calls them through these functions; tests replace them
// with sys/seams_testing.h.
#pragma once

#include <windows.h>
#include <shellapi.h>

// IsUserAnAdmin of the shell: nonzero for an administrator.
BOOL SeamIsUserAnAdmin();

// ShellExecuteExA: nonzero when the shell accepted the request; otherwise the
// reason is in GetLastError().
BOOL SeamShellExecuteEx(SHELLEXECUTEINFOA* info);

// The framework's own start (see sys/framework.h): nonzero on success.
BOOL SeamFrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand);

// WNetGetUniversalNameA of mpr.dll (taken from the system folder): NO_ERROR
// when `localPath` lies on a mapped network drive and `buffer` now holds its
// record of `infoLevel`; ERROR_MORE_DATA with the size needed in
// `*bufferSize`; otherwise the reason (ERROR_NOT_CONNECTED for a local drive).
DWORD SeamGetUniversalName(const char* localPath, DWORD infoLevel, void* buffer,
                           DWORD* bufferSize);

// AssignProcessToJobObject: nonzero when the process is in the job now;
// otherwise the reason is in GetLastError() (ERROR_ACCESS_DENIED on
// Windows 7 and earlier for a process already in a job).
BOOL SeamAssignProcessToJobObject(HANDLE job, HANDLE process);
