/*
 * Checks HasUninstallEntry against an uninstall list seeded into a redirected HKEY_LOCAL_MACHINE.
 * Each case gets a fresh redirected root holding the list key and its seeded entries. It expects a
 * yes only when a single entry key carries every wanted value with the exact text, letter case and
 * length, and it expects nothing logged. Without the list key the answer is no, and the one logged
 * line comes from the registry layer.
 */
#include "installers/uninstall_entries.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/registry_fixture.h"
#include "tests/common/test_support.h"

namespace {

using test::LogLine;
using test::RegistrySeed;

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Seeds a string value named `name` under the subkey `entry` of the uninstall list, so entries "a"
// and "b" are separate keys.
RegistrySeed Text(const std::string& entry, const char* name, const std::string& text) {
  return test::SeedText(kUninstall + "\\" + entry, name, text);
}

TEST(HasUninstallEntry, OneEntryMustCarryEveryValue) {
  const ExpectedValues wanted = {{"DisplayName", "Tool"}, {"DisplayVersion", "1.0"}};
  const struct {
    const char* what;
    std::vector<RegistrySeed> seeds;
    bool expected;
  } cases[] = {
      {"no entries", {}, false},
      {"both in one entry", {Text("a", "DisplayName", "Tool"), Text("a", "DisplayVersion", "1.0")},
       true},
      {"found after other entries",
       {Text("a", "DisplayName", "Other"), Text("b", "DisplayName", "Tool"),
        Text("b", "DisplayVersion", "1.0")},
       true},
      {"spread over two entries",
       {Text("a", "DisplayName", "Tool"), Text("b", "DisplayVersion", "1.0")}, false},
      {"a value missing", {Text("a", "DisplayName", "Tool")}, false},
      {"another letter case",
       {Text("a", "DisplayName", "tool"), Text("a", "DisplayVersion", "1.0")}, false},
      {"a longer text", {Text("a", "DisplayName", "Tool"), Text("a", "DisplayVersion", "1.0.0")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
    // The list key is seeded on its own so that "no entries" opens an existing, empty list and
    // logs nothing.
    test::SeedRegistry(HKEY_LOCAL_MACHINE, {test::SeedKey(kUninstall)});
    test::SeedRegistry(HKEY_LOCAL_MACHINE, c.seeds);
    test::LogCapture log;
    EXPECT_EQ(HasUninstallEntry(wanted), c.expected);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(HasUninstallEntry, AMissingListCountsAsNoEntryAndIsReportedByTheRegistryLayer) {
  // Nothing is seeded, so opening the list fails with ERROR_FILE_NOT_FOUND.
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  test::LogCapture log;
  EXPECT_FALSE(HasUninstallEntry({{"DisplayName", "Tool"}}));
  EXPECT_EQ(log.Lines(),
            (std::vector<LogLine>{{LOG_ERROR,
                                   "Open registry "
                                   "'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall' "
                                   "fails, last error: ERROR_FILE_NOT_FOUND."}}));
}

}  // namespace
