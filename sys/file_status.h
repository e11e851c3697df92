// The application framework's static file-status functions: a file's
// attribute byte and its times in whole seconds, read and written by name.
// Only what the driver installer's attribute pass needs. Unlike the rest of
// the system layer, a failed update is raised as CFileException, the way the
// framework reports file errors; callers catch it where they call.
#pragma once

#include <windows.h>

#include <ctime>
#include <string>

// One file's status as the framework holds it.
struct CFileStatus {
  // Creation, last-access and last-write times: whole seconds since
  // 1970-01-01 UTC (sub-second parts are cut off when read).
  __time64_t m_ctime;
  __time64_t m_atime;
  __time64_t m_mtime;
  // In bytes.
  ULONGLONG m_size;
  // The low seven attribute bits, 0x01 to 0x40 (read-only, hidden, system,
  // directory, archive, device); FILE_ATTRIBUTE_NORMAL and all higher bits
  // are dropped. 0 means "no attribute".
  BYTE m_attribute;
  // The name made absolute.
  char m_szFullName[MAX_PATH];
};

// A failed file operation of the framework: its cause, the Win32 error and
// the file's name.
class CFileException {
 public:
  // What went wrong, in the framework's terms; m_lOsError has the detail.
  enum Cause {
    none,
    genericException,
    fileNotFound,
    badPath,
    accessDenied,
    sharingViolation,
    lockViolation,
  };

  // Records the failure; raises nothing by itself.
  CFileException(Cause cause, LONG osError, const std::string& fileName);

  // The Cause that a Win32 error code stands for; genericException for any
  // code without a cause of its own, none for 0.
  static Cause OsErrorToCause(LONG osError);

  // Throws a CFileException for `osError` (its cause mapped) and `fileName`.
  [[noreturn]] static void ThrowOsError(LONG osError, const std::string& fileName);

  Cause m_cause;
  // The Win32 error code of the failed call.
  LONG m_lOsError;
  // The name as the caller passed it.
  std::string m_strFileName;
};

class CFile {
 public:
  // Fills `status` for the file or folder `fileName`. FALSE, quietly and
  // with `status` untouched, when the name cannot be resolved or the file
  // does not exist; nothing is raised.
  static BOOL GetStatus(const char* fileName, CFileStatus& status);

  // Writes the three times of `status` (whole seconds) and its attribute
  // byte to the file `fileName` (0 writes FILE_ATTRIBUTE_NORMAL, clearing
  // every attribute); m_size and m_szFullName are not used. The times are
  // written through a handle opened for writing, so a file that another
  // program holds open without sharing fails with ERROR_SHARING_VIOLATION.
  // Raises CFileException with the Win32 error of the step that failed;
  // the file may then be partly updated.
  static void SetStatus(const char* fileName, const CFileStatus& status);
};
