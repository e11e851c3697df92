/*
 * Turns dotted text into numbers through SplitString and ParseNumber, e.g. "1.x.2a" becomes {1, 0,
 * 2}, and orders two such lists component by component, then by length.
 */
#include "sys/version_numbers.h"

#include <algorithm>

#include "sys/text.h"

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
