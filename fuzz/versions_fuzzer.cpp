// Fuzz target for dotted version numbers. Its texts stand for DisplayVersion
// values that other programs wrote into the installed-programs list. Each
// check is a promise of sys/version_numbers.h.
//
// Input: three version texts, each a string of FuzzedDataProvider (a
// backslash and any character other than a backslash end a string), then
// raw bytes read as a version list of 32-bit components.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "sys/text.h"
#include "sys/version_numbers.h"

namespace {

int32_t Low32(uint64_t value) {
  const uint32_t low = static_cast<uint32_t>(value);
  int32_t component;
  std::memcpy(&component, &low, sizeof(component));
  return component;
}

void CheckParse(const std::string& text, const VersionList& version) {
  FUZZ_CHECK(!version.empty());
  FUZZ_CHECK(version.size() == static_cast<size_t>(std::count(text.begin(), text.end(), '.')) + 1);
  const StringList fields = SplitString(text, ".");
  for (size_t i = 0; i < version.size(); ++i) {
    FUZZ_CHECK(version[i] == Low32(ParseNumber(fields[i])));
  }
  // Fields are trimmed of " \r\n", so blanks around the text change nothing.
  FUZZ_CHECK(ParseVersion(" \r\n" + text + "\n\r ") == version);
}

// The order that the header describes is the lexicographic order of the
// components as signed numbers, a proper prefix being the smaller.
int Expected(const VersionList& first, const VersionList& second) {
  if (first < second) return -1;
  if (second < first) return 1;
  return 0;
}

void CheckPair(const VersionList& first, const VersionList& second) {
  const int result = CompareVersions(first, second);
  FUZZ_CHECK(result == -1 || result == 0 || result == 1);
  FUZZ_CHECK(result == -CompareVersions(second, first));
  FUZZ_CHECK((result == 0) == (first == second));
  FUZZ_CHECK(result == Expected(first, second));
}

void CheckOne(const VersionList& version, int32_t extra) {
  FUZZ_CHECK(CompareVersions(version, version) == 0);
  VersionList longer = version;
  longer.push_back(extra);  // an extension is greater, whatever it holds
  FUZZ_CHECK(CompareVersions(version, longer) == -1);
}

void CheckTransitive(const VersionList& a, const VersionList& b, const VersionList& c) {
  const int ab = CompareVersions(a, b), bc = CompareVersions(b, c), ac = CompareVersions(a, c);
  if (ab <= 0 && bc <= 0) FUZZ_CHECK(ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)));
  if (ab >= 0 && bc >= 0) FUZZ_CHECK(ac >= 0 && (ac > 0 || (ab == 0 && bc == 0)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  std::string texts[3];
  VersionList versions[4];
  for (int i = 0; i < 3; ++i) {
    texts[i] = data.ConsumeRandomLengthString();
    versions[i] = ParseVersion(texts[i]);
    CheckParse(texts[i], versions[i]);
  }
  const std::vector<uint8_t> rest = data.ConsumeRemainingBytes<uint8_t>();
  versions[3].resize(rest.size() / sizeof(int32_t));
  if (!versions[3].empty()) std::memcpy(versions[3].data(), rest.data(), versions[3].size() * sizeof(int32_t));

  for (const VersionList& first : versions) {
    CheckOne(first, versions[3].empty() ? 0 : versions[3].back());
    for (const VersionList& second : versions) CheckPair(first, second);
  }
  CheckTransitive(versions[0], versions[1], versions[2]);
  CheckTransitive(versions[0], versions[1], versions[3]);
  return 0;
}
