// The fingerprints of a deployment folder, carried inside the program.
// scripts/make-deployment.sh writes the SHA-256 of every file that it copies
// into the folder (the packages and the logging library) into the table of
// the setup.exe that it puts there. A program made otherwise carries an empty
// table and checks nothing.
//
// Table layout, found in the executable file by its marker (little-endian):
//   16 bytes   marker "SetupDigests/v1" and a zero byte
//    4 bytes   number of entries in use; 0 means "no fingerprints"
//    4 bytes   zero
//   16 entries of 128 bytes: the file's path relative to the executable's
//              folder (backslashes, zero-padded to 96 bytes), then its
//              32-byte SHA-256.
#pragma once

#include <windows.h>

#include <string>

#include "sys/handles.h"

#ifndef ERROR_INVALID_IMAGE_HASH
#define ERROR_INVALID_IMAGE_HASH 577L
#endif

// True when this program carries fingerprints.
bool HasPackageFingerprints();

// Opens `path` for reading, sharing it for reading only, so that while
// `file` holds the handle nobody can write, delete or rename the file (Windows
// can still start it, msiexec and the loader can still read it). Hashes it
// through that handle in one pass and compares the hash with the fingerprint
// of its path relative to the executable's folder.
// Returns 0 with the open handle in `file`; ERROR_INVALID_IMAGE_HASH when the
// file differs or has no fingerprint; otherwise the Win32 error of the open,
// the read or the hash. `file` is untouched on failure. Logs nothing.
DWORD OpenFingerprintedFile(const std::string& path, UniqueFileHandle& file);
