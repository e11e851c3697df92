// Start-up checks of the folder that setup.exe runs from. Packages and the
// logging library are opened through 8-bit paths in 260-character buffers:
// a folder whose name the ANSI code page cannot represent, or one so deep
// that the package paths pass 259 characters, would make every package look
// missing and the run end as if there were nothing to do.
#pragma once

#include <windows.h>

#include <string>

// Exit code when the folder's name does not survive the ANSI code page.
constexpr int kExitFolderNameNotInCodePage = ERROR_NO_UNICODE_TRANSLATION;  // 1113
// Exit code when the longest path below the folder passes 259 characters.
constexpr int kExitFolderTooDeep = ERROR_FILENAME_EXCED_RANGE;  // 206

// The length of the longest path, relative to the program's folder and
// without the backslash before it, that a run opens.
size_t LongestPathBelowProgramFolder();

// Checks the folder of `modulePath` (a program's full wide path) for a run
// whose 8-bit texts are in `codePage`. 0 when the folder can be used;
// otherwise logs one LOG_ERROR line that tells the operator to move the
// folder and returns kExitFolderNameNotInCodePage (tested first) or
// kExitFolderTooDeep. Lengths are counted in `codePage` units.
int CheckProgramFolder(const std::wstring& modulePath, UINT codePage);

// CheckProgramFolder for the running program and the process's code page
// (GetACP: UTF-8 where Windows applies the manifest's activeCodePage).
int CheckDeploymentFolder();
