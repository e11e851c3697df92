/*
 * Tests GetSystemErrorName, which maps an int code to its symbolic name, or else to
 * "ERROR_UNMAPPED_#" followed by the code in signed decimal. Spot checks cover ordinary names,
 * codes with several header names and irregular spellings. A sweep then compares every code in a
 * wide range with a hand-written list of covered runs, and a last pass checks that the covered
 * names are distinct, well formed and carry their family's prefix.
 */
#include "diag/error_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

namespace {

const char kUnmappedPrefix[] = "ERROR_UNMAPPED_#";

bool IsUnmapped(const std::string& name) {
  // strlen leaves out the array's terminating zero, so only the visible prefix is compared.
  return name.compare(0, std::strlen(kUnmappedPrefix), kUnmappedPrefix) == 0;
}

struct NameCase {
  int code;
  const char* expected;
};

TEST(GetSystemErrorName, NamesAndUnmappedTexts) {
  // Unmapped codes print as signed ints. An unsigned value above INT_MAX is cast to int and prints
  // negative: 2147942405 minus 4294967296 gives -2147024891.
  const NameCase cases[] = {
      {0, "ERROR_SUCCESS"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {5, "ERROR_ACCESS_DENIED"},
      {234, "ERROR_MORE_DATA"},
      {258, "WAIT_TIMEOUT"},
      {259, "ERROR_NO_MORE_ITEMS"},
      {1460, "ERROR_TIMEOUT"},
      {1603, "ERROR_INSTALL_FAILURE"},
      {1642, "ERROR_PATCH_TARGET_NOT_FOUND"},
      {1643, "ERROR_UNMAPPED_#1643"},
      {3010, "ERROR_UNMAPPED_#3010"},
      {35, "ERROR_UNMAPPED_#35"},
      {1339, "ERROR_UNMAPPED_#1339"},
      {10004, "WSAEINTR"},
      {10000, "ERROR_UNMAPPED_#10000"},
      {11031, "WSA_QOS_RESERVED_PETYPE"},
      {11032, "ERROR_UNMAPPED_#11032"},
      {-1, "ERROR_UNMAPPED_#-1"},
      {static_cast<int>(2147942405u), "ERROR_UNMAPPED_#-2147024891"},
      {INT_MIN, "ERROR_UNMAPPED_#-2147483648"},
      {INT_MAX, "ERROR_UNMAPPED_#2147483647"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(GetSystemErrorName(c.code), c.expected);
  }
}

// Codes that more than one header name stands for carry the system's name.
TEST(GetSystemErrorName, SystemNameWinsOverAliases) {
  const NameCase cases[] = {
      {6, "ERROR_INVALID_HANDLE"},      {8, "ERROR_NOT_ENOUGH_MEMORY"},
      {87, "ERROR_INVALID_PARAMETER"},  {995, "ERROR_OPERATION_ABORTED"},
      {996, "ERROR_IO_INCOMPLETE"},     {997, "ERROR_IO_PENDING"},
      {11004, "WSANO_DATA"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(GetSystemErrorName(c.code), c.expected);
  }
}

TEST(GetSystemErrorName, KeepsTheSdkIrregularSpellings) {
  // Names keep their spelling as given, including lower-case k and misspellings; none is
  // normalized.
  const NameCase cases[] = {
      {194, "ERROR_ITERATED_DATA_EXCEEDS_64k"},
      {199, "ERROR_AUTODATASEG_EXCEEDS_64k"},
      {201, "ERROR_RELOC_CHAIN_XEEDS_SEGLIM"},
      {206, "ERROR_FILENAME_EXCED_RANGE"},
      {10093, "WSANOTINITIALISED"},
      {11024, "WSA_QOS_EUNKOWNPSOBJ"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(GetSystemErrorName(c.code), c.expected);
  }
}

// The covered codes, written out apart from the generator's list.
struct Run {
  int first;
  int last;
};
// Each run includes both of its ends, so a single code is written as a run of one, such as {36,
// 36}.
const Run kCoveredRuns[] = {
    {0, 34},        {36, 36},       {38, 39},       {50, 72},       {80, 80},       {82, 89},
    {100, 114},     {117, 162},     {164, 164},     {167, 167},     {170, 170},
    {173, 174},     {180, 180},     {182, 183},     {186, 203},     {205, 210},
    {212, 212},     {214, 218},     {230, 234},     {240, 240},     {254, 255},
    {258, 259},     {266, 267},     {275, 278},     {282, 282},     {288, 288},
    {298, 303},     {317, 318},     {487, 487},     {534, 536},     {994, 999},
    {1001, 1022},   {1051, 1084},   {1100, 1132},   {1140, 1142},   {1150, 1173},
    {1175, 1181},   {1200, 1265},   {1271, 1271},   {1273, 1287},   {1300, 1338},
    {1340, 1462},   {1500, 1503},   {1601, 1642},   {10004, 10004}, {10009, 10009},
    {10013, 10014}, {10022, 10022}, {10024, 10024}, {10035, 10071}, {10091, 10093},
    {10101, 10112}, {11001, 11031},
};

bool IsCovered(int code) {
  // A linear scan in which the order of the runs does not matter.
  for (const Run& run : kCoveredRuns) {
    if (code >= run.first && code <= run.last) return true;
  }
  return false;
}

TEST(GetSystemErrorName, NamesExactlyTheCoveredCodes) {
  int named = 0;
  // The range -1000 to 20000 spans every run with margin on both sides, so codes just outside each
  // run are checked as unmapped.
  for (int code = -1000; code <= 20000; ++code) {
    const std::string name = GetSystemErrorName(code);
    if (IsCovered(code)) {
      ++named;
      EXPECT_FALSE(IsUnmapped(name)) << code << " should have a name";
    } else {
      EXPECT_EQ(name, kUnmappedPrefix + std::to_string(code));
    }
  }
  // The runs add up to 707 codes, so this also guards the list itself against accidental edits.
  EXPECT_EQ(named, 707);
  // Far codes, including both ends of int and INT_MIN + 1, must also fall through to the unmapped
  // text.
  const int farCodes[] = {65535, 100000, 0x7FFFFFFF, -2147024894, INT_MIN, INT_MIN + 1};
  for (int code : farCodes) {
    EXPECT_EQ(GetSystemErrorName(code), kUnmappedPrefix + std::to_string(code));
  }
}

// Upper-case letters, digits and underscores; "64k" is the one exception.
bool HasIdentifierCharacters(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A lower-case k passes only as the last character, as in the two names that end in 64k.
    const bool trailingK = c == 'k' && i + 1 == name.size();
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_' && !trailingK) {
      return false;
    }
  }
  return true;
}

bool HasFamilyPrefix(int code, const std::string& name) {
  // 258 is the one covered code below 10000 without the ERROR_ prefix; covered codes from 10000 up
  // must start with WSA.
  if (code == 258) return name == "WAIT_TIMEOUT";
  if (code < 10000) return name.compare(0, 6, "ERROR_") == 0;
  return name.compare(0, 3, "WSA") == 0;
}

TEST(GetSystemErrorName, NamesAreUniqueIdentifiersOfTheirFamily) {
  std::set<std::string> names;
  std::string longest;
  int endingInLowerK = 0;
  // -1 to 12000 covers every run, and uncovered codes are skipped.
  for (int code = -1; code <= 12000; ++code) {
    if (!IsCovered(code)) continue;
    const std::string name = GetSystemErrorName(code);
    SCOPED_TRACE(code);
    EXPECT_TRUE(names.insert(name).second) << name << " used twice";
    EXPECT_TRUE(HasIdentifierCharacters(name)) << name;
    EXPECT_TRUE(HasFamilyPrefix(code, name)) << name;
    // 44 characters is the length of the longest name, which is checked below to be exactly that
    // one.
    EXPECT_LE(name.size(), 44u) << name;
    if (name.size() > longest.size()) longest = name;
    if (name.back() == 'k') ++endingInLowerK;
  }
  // 707 distinct names for 707 covered codes means no two codes share a name.
  EXPECT_EQ(names.size(), 707u);
  EXPECT_EQ(longest, "ERROR_EXE_CANNOT_MODIFY_STRONG_SIGNED_BINARY");
  EXPECT_EQ(endingInLowerK, 2);
}

}  // namespace
