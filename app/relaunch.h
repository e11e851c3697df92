#pragma once

#include <windows.h>

// Asks the shell to start the program again with the verb "runas", passing
// argv[1..] joined by single blanks (no quoting; trailing blanks dropped).
// Does not wait. 0 when the shell accepted the request, else its Win32 error.
// Logs nothing.
DWORD RelaunchElevated(int argc, char** argv);
