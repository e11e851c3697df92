/*
 * Table-driven gtest checks of version parsing and comparison. A child-process check runs a probe
 * program, under a Windows version set for it by the test support code, and compares what
 * IsWindowsVersionAtLeast answers there.
 */
#include "sys/versions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_support.h"

namespace {

struct ParseCase {
  const char* text;
  VersionList expected;
};

// Components are split at '.' and read as ParseNumber does, then kept as their low 32 bits in a
// signed int: "4294967295" gives -1 and "4294967296" gives 0. Empty or non-numeric components,
// such as "", "beta" or "-2", become 0.
TEST(ParseVersion, ComponentsFromTable) {
  const ParseCase cases[] = {
      {"3.8.0", {3, 8, 0}},
      {"", {0}},
      {"3..0", {3, 0, 0}},
      {" 1 . 2 \r\n", {1, 2}},
      {"0x10.0X1f", {16, 31}},
      {"12abc.7", {12, 7}},
      {"beta.1", {0, 1}},
      {"1.-2", {1, 0}},
      {"2147483647", {2147483647}},
      {"2147483648", {INT32_MIN}},
      {"4294967295", {-1}},
      {"4294967296.1", {0, 1}},
      {"0x80000000", {INT32_MIN}},
      {"0xFFFFFFFE", {-2}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(ParseVersion(c.text), c.expected);
  }
}

struct CompareCase {
  const char* first;
  const char* second;
  int expected;
};

// Lists are compared component by component. When one is a prefix of the other, the longer one is
// greater, so "1.2" is below "1.2.0", while "" and "0" both parse to {0} and are equal.
TEST(CompareVersions, ParsedTextsFromTable) {
  const CompareCase cases[] = {
      {"1.2.0", "1.2.0", 0},
      {"1.4.0", "1.2.0", 1},
      {"1.2.0", "1.10.0", -1},
      {"1.2", "1.2.0", -1},
      {"1.2.0", "1.2", 1},
      {"2", "1.9.9", 1},
      {"3..0", "3.0.0", 0},
      {"0x10", "16", 0},
      {"", "0", 0},
      {"", "0.0", -1},
      // Components of 2^31 and above keep their low 32 bits as signed numbers.
      {"2147483648", "0", -1},
      {"0xFFFFFFFF", "0", -1},
      {"1.2147483647", "1.2147483648", 1},
      {"4294967296", "0", 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.first + "' vs '" + c.second + "'");
    EXPECT_EQ(CompareVersions(ParseVersion(c.first), ParseVersion(c.second)), c.expected);
  }
}

TEST(CompareVersions, EmptyListsCompareByLength) {
  EXPECT_EQ(CompareVersions({}, {}), 0);
  EXPECT_EQ(CompareVersions({}, {0}), -1);
  EXPECT_EQ(CompareVersions({0}, {}), 1);
}

std::string ProbePath() {
  return test::ModuleFolder() + "\\..\\fixtures\\winver_probe\\winver_probe.exe";
}

TEST(IsWindowsVersionAtLeast, AnswersForTheRunningWindowsVersion) {
  // The probe prints its answers for 6.0, 6.1 and 6.2.
  const struct {
    const char* version;
    const char* answers;
  } cases[] = {
      {"winxp64", "0 0 0"},  // 5.2: older than every 6.x
      {"vista", "1 0 0"},    // 6.0
      {"win7", "1 1 0"},     // 6.1
      {"win8", "1 1 1"},     // 6.2
      {"win10", "1 1 1"},    // 6.2 without a manifest, 10.0 with one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Sets the Windows version reported to winver_probe.exe for this case; the probe prints one 0
    // or 1 per checked version, separated by spaces.
    test::ProgramWindowsVersion setting("winver_probe.exe", c.version);
    const test::ChildResult child = test::RunChild("\"" + ProbePath() + "\"");
    ASSERT_EQ(child.startError, 0u);
    EXPECT_EQ(child.exitCode, 0u);
    EXPECT_EQ(child.output, std::string(c.answers) + "\r\n");
  }
}

}  // namespace
