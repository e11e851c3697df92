// SHA-256 of a file through a handle that the caller has opened, with the
// platform's own implementation (CryptoAPI, Windows XP SP3 and later).
#pragma once

#include <windows.h>

#include <array>

using Sha256Digest = std::array<BYTE, 32>;

// Reads `file` from its current position to its end in one pass of large
// reads and hashes what it read. Returns 0 with `digest` filled, or the Win32
// error of the read or of CryptoAPI (`digest` untouched). Logs nothing.
DWORD HashFileSha256(HANDLE file, Sha256Digest& digest);
