// Clearing the file attributes of the Windows driver setup files before a
// driver package runs.
#pragma once

#include <string>

#include "sys/file_status.h"

// For every "oem*.inf" file in the Windows "inf" folder, and then for its
// ".pnf" companion, clears the file's attributes (ClearFileAttributes with
// the framework's status functions). Keeps nothing between calls.
void ClearOemInfAttributes();

// The framework's status query and update, as ClearFileAttributes takes them.
using FileStatusQuery = BOOL (*)(const char* fileName, CFileStatus& status);
using FileStatusUpdate = void (*)(const char* fileName, const CFileStatus& status);

// Reads the status of the file `path` with `query`. A file that cannot be
// read (a missing companion) or carries none of the low seven attribute bits
// is left alone, without a line. Otherwise writes it back with `update`,
// attribute byte 0 and the times as read, and logs "Remove attribute of
// file: <name>". A CFileException raised by `update` is caught here: one
// LOG_ERROR line names the file and the error, and the caller goes on.
// The two functions are parameters so that a test can show the decision on
// a file without attributes, which Wine cannot produce (it reports the
// archive bit on every file and never clears it).
void ClearFileAttributes(const std::string& path, FileStatusQuery query,
                         FileStatusUpdate update);
