#include "sys/versions.h"

#include <algorithm>

#include "sys/text.h"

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

VersionList ParseVersion(const std::string& text) {
  VersionList version;
  for (const std::string& field : SplitString(text, ".")) {
    version.push_back(static_cast<int32_t>(static_cast<uint32_t>(ParseNumber(field))));
  }
  return version;
}

int CompareVersions(const VersionList& first, const VersionList& second) {
  const size_t common = std::min(first.size(), second.size());
  for (size_t i = 0; i < common; ++i) {
    if (first[i] > second[i]) return 1;
    if (first[i] < second[i]) return -1;
  }
  if (first.size() > second.size()) return 1;
  if (first.size() < second.size()) return -1;
  return 0;
}
