#pragma once

#include <windows.h>

#include <string>

// Asks the shell to start the program again with the verb "runas", naming it
// as ProgramPathForElevatedCopy does and passing argv[1..] joined by single
// blanks (no quoting; trailing blanks dropped). Does not wait. 0 when the
// shell accepted the request, else its Win32 error. Logs nothing.
DWORD RelaunchElevated(int argc, char** argv);

// The program's own path as UNC name (\\server\share\...) when it lies on a
// mapped network drive, which the elevated copy's token does not see;
// otherwise `argv0` unchanged (a relative path stays relative).
std::string ProgramPathForElevatedCopy(const char* argv0);
