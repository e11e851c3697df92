// Dotted version numbers (see version_numbers.h) and the running Windows
// version. Nothing here logs or reports a failure.
#pragma once

#include <windows.h>

#include "sys/version_numbers.h"

// Nonzero when the running Windows is 6.minorVersion or later, as the
// version-verification service answers (a later major version satisfies any
// minor). 0 also when the service cannot answer: callers take that as older.
BOOL IsWindowsVersionAtLeast(DWORD minorVersion);
