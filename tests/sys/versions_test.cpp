#include "sys/versions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_support.h"

namespace {

struct ParseCase {
  const char* text;
  VersionList expected;
};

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

// Wine fixes the Windows version a process sees when it starts, from the
// "Version" setting. The setting is made for the probe program alone
// (AppDefaults), so that no other program running meanwhile is affected.
class WindowsVersionSetting {
 public:
  explicit WindowsVersionSetting(const std::string& version) {
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
    char previous[64] = {};
    DWORD size = sizeof(previous) - 1;
    hadPrevious_ = RegQueryValueExA(key_, "Version", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS;
    previous_ = previous;
    EXPECT_EQ(RegSetValueExA(key_, "Version", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(version.c_str()),
                             static_cast<DWORD>(version.size() + 1)),
              ERROR_SUCCESS);
  }
  ~WindowsVersionSetting() {
    if (hadPrevious_) {
      RegSetValueExA(key_, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_.c_str()),
                     static_cast<DWORD>(previous_.size() + 1));
    } else {
      RegDeleteValueA(key_, "Version");
    }
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);  // only when nothing else is set there
  }
  WindowsVersionSetting(const WindowsVersionSetting&) = delete;
  WindowsVersionSetting& operator=(const WindowsVersionSetting&) = delete;

 private:
  static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\winver_probe.exe";
  HKEY key_ = nullptr;
  bool hadPrevious_ = false;
  std::string previous_;
};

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
    WindowsVersionSetting setting(c.version);
    const test::ChildResult child = test::RunChild("\"" + ProbePath() + "\"");
    ASSERT_EQ(child.startError, 0u);
    EXPECT_EQ(child.exitCode, 0u);
    EXPECT_EQ(child.output, std::string(c.answers) + "\r\n");
  }
}

}  // namespace
