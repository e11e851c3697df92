/*
 * Converts between the framework's CFileStatus (whole seconds since 1970, one attribute byte) and
 * Win32 attributes and FILETIMEs. It also maps Win32 errors to CFileException causes. GetStatus
 * reads through GetFileAttributesExA and reports failure only by returning FALSE. SetStatus checks
 * the file first, then writes attributes by name and times through a handle, and raises through
 * ThrowOsError at the first step that fails.
 */
#include "sys/file_status.h"

#include "sys/handles.h"

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
// 369 years, 89 of them leap years, give 134774 days; times 86400 seconds this is 11644473600.
constexpr __time64_t kSecondsFrom1601To1970 = 11644473600LL;

// The attribute bits the framework keeps in its one byte.
constexpr DWORD kStatusAttributeBits = 0x7F;

// Example: 116444736012345678 ticks divided by 10000000 is 11644473601; minus the offset this is 1
// second after 1970, and the 0.2345678 seconds are dropped.
__time64_t FileTimeToSeconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // Unsigned division rounds down, so the sub-second part is cut off.
  return static_cast<__time64_t>(ticks.QuadPart / kTicksPerSecond) - kSecondsFrom1601To1970;
}

FILETIME SecondsToFileTime(__time64_t seconds) {
  ULARGE_INTEGER ticks;
  // The inverse without a fraction: 1 second becomes 116444736010000000 ticks.
  ticks.QuadPart = static_cast<ULONGLONG>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
  FILETIME time;
  time.dwLowDateTime = ticks.LowPart;
  time.dwHighDateTime = ticks.HighPart;
  return time;
}

void WriteAttributes(const char* fileName, DWORD attributes) {
  if (!SetFileAttributesA(fileName, attributes)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
  }
}

void WriteTimes(const char* fileName, const CFileStatus& status) {
  UniqueFileHandle file(CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The handle is closed when `file` leaves scope, also when ThrowOsError raises.
  if (!file.IsValid()) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
  const FILETIME created = SecondsToFileTime(status.m_ctime);
  const FILETIME accessed = SecondsToFileTime(status.m_atime);
  const FILETIME written = SecondsToFileTime(status.m_mtime);
  if (!SetFileTime(file.Get(), &created, &accessed, &written)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
  }
}

}  // namespace

CFileException::CFileException(Cause cause, LONG osError, const std::string& fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

CFileException::Cause CFileException::OsErrorToCause(LONG osError) {
  switch (osError) {
    case ERROR_SUCCESS:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    // A missing folder and a malformed name both count as badPath. An unlisted code such as
    // ERROR_DISK_FULL becomes genericException.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return badPath;
    case ERROR_ACCESS_DENIED:
      return accessDenied;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
      return lockViolation;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, const std::string& fileName) {
  throw CFileException(OsErrorToCause(osError), osError, fileName);
}

BOOL CFile::GetStatus(const char* fileName, CFileStatus& status) {
  char fullName[MAX_PATH] = {};
  // When the buffer is too small, GetFullPathNameA returns the size it needs, so MAX_PATH or more
  // means the name did not fit.
  const DWORD length = GetFullPathNameA(fileName, MAX_PATH, fullName, nullptr);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(fullName, GetFileExInfoStandard, &data)) return FALSE;

  status.m_ctime = FileTimeToSeconds(data.ftCreationTime);
  status.m_atime = FileTimeToSeconds(data.ftLastAccessTime);
  status.m_mtime = FileTimeToSeconds(data.ftLastWriteTime);
  // Example: high 1 and low 0 give 4294967296 bytes.
  status.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // Example: 0x21 (read-only, archive) stays 0x21, while 0x80 alone becomes 0.
  status.m_attribute = static_cast<BYTE>(data.dwFileAttributes & kStatusAttributeBits);
  lstrcpynA(status.m_szFullName, fullName, MAX_PATH);
  return TRUE;
}

void CFile::SetStatus(const char* fileName, const CFileStatus& status) {
  // A missing file raises here, before anything has changed.
  const DWORD current = GetFileAttributesA(fileName);
  if (current == INVALID_FILE_ATTRIBUTES) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
  }
  const DWORD wanted = status.m_attribute == 0 ? FILE_ATTRIBUTE_NORMAL : status.m_attribute;
  // Windows refuses to open a read-only file for writing, so such a file
  // gets its new attributes before its times; any other keeps its old
  // attributes until the times are written, so that a file held open
  // without sharing is left as it was.
  const bool readOnly = (current & FILE_ATTRIBUTE_READONLY) != 0;
  // Writing last also helps a file that becomes read-only: current 0x20 and wanted 0x21 get their
  // times first, before the new read-only bit could block WriteTimes.
  if (readOnly) WriteAttributes(fileName, wanted);
  WriteTimes(fileName, status);
  if (!readOnly) WriteAttributes(fileName, wanted);
}
