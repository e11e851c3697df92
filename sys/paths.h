// Path building and file listing for the installers, on the shell's path
// grammar. Every operation works on a copy in a buffer of MAX_PATH (260)
// characters. Longer paths are rejected, never cut: an input of 260
// characters or more, a join whose two parts and a backslash between them
// exceed 259 characters, or a system folder that does not fit gives the
// empty string (FindFiles the empty list), which callers already treat as
// "no such path". Nothing here logs or reports errors.
#pragma once

#include <string>

#include "sys/text.h"

// `base` and `relative` joined with exactly one backslash; a trailing
// backslash of `base` is dropped unless `base` is a drive root ("C:\").
// An empty `base` gives `relative` unchanged; an empty `relative` gives
// `base` without its trailing backslash.
std::string AppendPath(const std::string& base, const std::string& relative);

// `path` without its last component and the backslash before it. A drive
// root stays as it is; a bare name without backslash gives "".
std::string GetParentPath(const std::string& path);

// `relative` joined to the folder of the running executable; "" for an
// empty `relative` (not the folder itself), and "" when the executable's
// own path does not fit.
std::string GetModuleDirectory(const std::string& relative);

// `relative` joined to the Windows folder; "" for an empty `relative`.
std::string GetWindowsDirectoryPath(const std::string& relative);

// `path` with everything from the last point of its file name on replaced
// by `extension` (which brings its own point); a name without a point gets
// `extension` appended. "" when either argument is empty.
std::string RenameExtension(const std::string& path, const std::string& extension);

// The bare names of the files in `folder` that match `pattern` (wildcards
// allowed), in the order the search delivers them. Folders are not listed.
// Empty when `folder` is empty or missing or the search cannot start.
StringList FindFiles(const std::string& folder, const std::string& pattern);
