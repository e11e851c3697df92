// The check of a package before it runs elevated. When this setup.exe
// carries the fingerprints of its deployment folder, a package runs only if
// it is the file that the folder was made with, and it stays that file until
// its run has ended.
#pragma once

#include <windows.h>

#include <string>

#include "sys/handles.h"

// Without fingerprints: 0, and `hold` stays empty. With them: 0 when
// `packagePath` matches its fingerprint, `hold` then keeping the file from
// being written, deleted or renamed until it is closed (close it after the
// package's process has ended); ERROR_INVALID_IMAGE_HASH (577) when it
// differs; otherwise the Win32 error of opening or reading it. Every failure
// is logged here, once, naming the file; callers return the code.
DWORD CheckPackage(const std::string& packagePath, UniqueFileHandle& hold);
