/*
 * Asks VerifyVersionInfoA whether Windows is at least 6.minorVersion, with both fields compared
 * greater-or-equal; on 32-bit builds the static_assert pins the record to 156 bytes.
 */
#include "sys/versions.h"

#ifndef _WIN64
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "extended OS version record");
#endif

BOOL IsWindowsVersionAtLeast(DWORD minorVersion) {
  OSVERSIONINFOEXA wanted = {};
  wanted.dwOSVersionInfoSize = sizeof(wanted);
  wanted.dwMajorVersion = 6;
  wanted.dwMinorVersion = minorVersion;
  DWORDLONG conditions = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoA(&wanted, VER_MAJORVERSION | VER_MINORVERSION, conditions);
}
