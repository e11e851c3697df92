// One run of the installation sequence on a machine at a time. Two runs side
// by side (a double click twice, a deployment tool retrying while a run goes
// on) would start the same packages together, and Windows Installer would
// fail one of them half way.
//
// The lock is a mutex that only elevated runs can make or open: on Windows
// Vista and later one in a private namespace bounded by the Administrators
// group, which a plain user can neither create nor open; elsewhere (Windows
// XP, Wine) the mutex "Global\Tallyx.Setup.Run", open to SYSTEM and
// Administrators only. A plain user may create the latter first; such an
// object (not owned by SYSTEM or Administrators, or not openable) is not
// honoured, so that it cannot block elevated runs, and the run goes on
// without the lock.
#pragma once

#include <windows.h>

#include "sys/handles.h"

class RunLock {
 public:
  RunLock();
  // Releases the lock if this run holds it.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock for this run and holds it until destruction. Returns 0
  // when this run holds it now (also when a run that held it ended without
  // releasing it), and 0 as well when the lock cannot be had safely: then
  // one LOG_WARNING line says why and the run goes on without it. Returns
  // ERROR_INSTALL_ALREADY_RUNNING (1618) when another run holds it; nothing
  // is logged for that, the caller logs its own line.
  DWORD Take();

  // Whether this run holds the lock.
  bool Held() const { return held_; }

 private:
  HANDLE privateNamespace_;  // null unless the namespace's mutex is used
  UniqueHandleNull mutex_;
  bool held_;
};
