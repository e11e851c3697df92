// Dotted version numbers such as "3.8.0". Portable: nothing here needs the
// Windows headers, so the parsers can also be built and fuzzed natively.
// Nothing here logs or reports a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One signed 32-bit number per dotted component, most significant first.
using VersionList = std::vector<int32_t>;

// Splits at "." (fields trimmed of " \r\n", empty fields kept) and reads each
// field as ParseNumber does ("0x" for hexadecimal, leading digits only, not a
// number = 0), keeping its low 32 bits as a signed number. Never empty.
VersionList ParseVersion(const std::string& text);

// 1, 0 or -1: the first differing component decides, compared as signed
// numbers; on an equal common part the longer list is greater, whatever its
// extra components hold ("1.2" < "1.2.0").
int CompareVersions(const VersionList& first, const VersionList& second);
