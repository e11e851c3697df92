// Opening the log file so that nobody who may write below the common
// application data folder chooses where an elevated run's lines go: a plain
// user may create folders there, own them, and turn them into links.
#pragma once

#include <string>

#include "sys/handles.h"

// Where the log file lies: `folders` (e.g. "Tallyx\Logs") below `base`, then
// `fileName`. `base` already exists and is trusted as it is; the folders
// below it are the library's own.
struct LogLocation {
  std::string base;
  std::string folders;
  std::string fileName;

  // "<base>\<folders>\<fileName>"; empty when `base` or `fileName` is.
  std::string FilePath() const;
};

// The security descriptor (SDDL) of the folders that OpenGuardedLogFile
// creates: owner Administrators, a protected DACL that gives SYSTEM and
// Administrators full control and Users read access, inherited by everything
// below.
extern const char kLogFolderSecurity[];

// Opens the log file for appending. Creates each missing folder of
// `location.folders` with kLogFolderSecurity; only a run that may make
// Administrators the owner (an elevated one) succeeds in that. Refuses a
// folder that is a link (reparse point) or whose owner is not SYSTEM,
// Administrators or, in a run with administrator rights, the running account,
// and a file that is a link or has more than one hard link: then the handle is
// invalid and `*refusal` holds one line that says why. Any other failure
// (a folder cannot be created, the file is locked or a folder) gives an
// invalid handle and leaves `*refusal` empty. Logs nothing.
UniqueFileHandle OpenGuardedLogFile(const LogLocation& location, std::string* refusal);
