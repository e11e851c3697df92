#include "installers/dotnet20_installer.h"

#include <windows.h>
#include <shlwapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/versions.h"
#include "tests/common/registry_fixture.h"
#include "tests/common/test_support.h"
#include "tests/installers/staging.h"

namespace {

using test::Error;
using test::Info;
using test::LogLine;
using test::RegistrySeed;
using test::Warning;
using ::testing::HasSubstr;
using ::testing::Not;

const char kName[] = "Microsoft .NET Framework 2.0";
const char kPackage[] = "Deployment\\dotnetfx.exe";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kNdp = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";

// Seeds one text value under an uninstall entry, e.g. EntryText("fw", "DisplayName", kName) sets
// DisplayName under "...\\Uninstall\\fw".
RegistrySeed EntryText(const std::string& entry, const char* valueName, const std::string& text) {
  return test::SeedText(kUninstall + "\\" + entry, valueName, text);
}

// Seeds the REG_DWORD "Install" value under an NDP subkey, which is the flag that the Windows 6.2+
// cases vary.
RegistrySeed NdpFlag(const std::string& subkey, DWORD value) {
  return test::SeedBytes(kNdp + "\\" + subkey, "Install", REG_DWORD, test::DwordBytes(value));
}

// In the cases below, an expected value of 1 means the framework must be installed and 0 means it
// need not be; lines must match exactly and in order, so an empty list demands silence.
struct NeedsInstallCase {
  const char* what;
  bool withPackage;
  std::vector<RegistrySeed> seeds;  // HKEY_LOCAL_MACHINE; the uninstall key always exists
  int expected;
  std::vector<LogLine> lines;
};

// The root is redirected before seeding, so the seeds land in the redirected hive rather than the
// real machine's.
void ExpectNeedsInstall(const NeedsInstallCase& c) {
  SCOPED_TRACE(c.what);
  test::StagedPackages staged;
  if (c.withPackage) staged.AddFile(kPackage);
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  // Created in every case so that reading a missing uninstall key never adds a failure line to the
  // compared log.
  test::SeedRegistry(HKEY_LOCAL_MACHINE, {test::SeedKey(kUninstall)});
  test::SeedRegistry(HKEY_LOCAL_MACHINE, c.seeds);
  test::LogCapture log;
  CDotNet20Installer installer;
  EXPECT_EQ(installer.NeedsInstall(), c.expected);
  EXPECT_EQ(log.Lines(), c.lines);
}

const LogLine kAlreadyInstalled = Info("'Microsoft .NET Framework 2.0' is already installed.");
const LogLine kPackageMissing =
    Warning("'Microsoft .NET Framework 2.0' installation package does not exist.");

TEST(DotNet20Installer, NameIsTheFramework) {
  EXPECT_EQ(CDotNet20Installer().GetName(), kName);
}

// The NeedsInstall cases depend on the Windows version. Wine fixes the
// version a process sees when it starts, so they run only in a copy of this
// program started under the version they need (RunUnderWindowsVersion
// below); they are disabled in a normal run.
TEST(DotNet20FromWindows6_2, DISABLED_SetupFlagDecides) {
  // Fails loudly if the test is run outside a matching Wine version, e.g. by a direct run with
  // disabled tests enabled.
  ASSERT_TRUE(IsWindowsVersionAtLeast(2)) << "needs Windows 6.2 or later";
  const LogLine flagLine = Info("'Microsoft .NET Framework 2.0' is already installed with value: '1'.");
  // From 6.2 on, only Install equal to 1 under the exact, case-matched subkey "v2.0.50727" means
  // the framework is present; uninstall entries are ignored. Without the package, NeedsInstall
  // returns 0 after one warning, before any registry read.
  const NeedsInstallCase cases[] = {
      {"flag 1", true, {NdpFlag("v2.0.50727", 1)}, 0, {flagLine, kAlreadyInstalled}},
      {"flag 0", true, {NdpFlag("v2.0.50727", 0)}, 1, {}},
      {"flag 2", true, {NdpFlag("v2.0.50727", 2)}, 1, {}},
      {"no flag value", true, {test::SeedKey(kNdp + "\\v2.0.50727")}, 1, {}},
      {"no version subkey", true, {NdpFlag("v4", 1)}, 1, {}},
      {"subkey name in another letter case", true, {NdpFlag("V2.0.50727", 1)}, 1, {}},
      {"uninstall entries play no part",
       true,
       {test::SeedKey(kNdp), EntryText("sp2", "DisplayName", std::string(kName) + " Service Pack 2"),
        EntryText("fw", "DisplayName", kName), EntryText("fw", "DisplayVersion", "2.0.50727")},
       1,
       {}},
      {"no setup key: the registry layer reports it",
       true,
       {},
       1,
       {Error("Open registry 'SOFTWARE\\Microsoft\\NET Framework Setup\\NDP' fails, last error: "
              "ERROR_FILE_NOT_FOUND.")}},
      // Without a package nothing else is looked at, so the missing setup
      // key is not reported.
      {"no package", false, {}, 0, {kPackageMissing}},
      {"no package, framework present", false, {NdpFlag("v2.0.50727", 1)}, 0, {kPackageMissing}},
  };
  for (const NeedsInstallCase& c : cases) ExpectNeedsInstall(c);
}

TEST(DotNet20BeforeWindows6, DISABLED_UninstallEntriesDecide) {
  ASSERT_FALSE(IsWindowsVersionAtLeast(0)) << "needs a Windows before 6.0";
  // Builds the seeds for one uninstall entry: its DisplayName, plus DisplayVersion only when a
  // version is given.
  const auto entry = [](const char* key, const std::string& name, const char* version) {
    std::vector<RegistrySeed> seeds = {EntryText(key, "DisplayName", name)};
    if (version != nullptr) seeds.push_back(EntryText(key, "DisplayVersion", version));
    return seeds;
  };
  // The line logged when a DisplayName with a high enough DisplayVersion decides.
  const auto withVersion = [](const char* version) {
    return Info(std::string("'Microsoft .NET Framework 2.0' is already installed with version: '") +
                version + "'.");
  };
  const std::string sp1 = std::string(kName) + " Service Pack 1";
  const std::string sp2 = std::string(kName) + " Service Pack 2";
  // A DisplayName equal to the SP1 or SP2 name decides with no version. The bare name needs a
  // DisplayVersion that is not smaller than "2.0.50727" as text. So "3.0" passes, but "10.0" fails
  // because '1' < '2', and "2.0.5" fails because it is a shorter prefix. Names are matched
  // exactly: letter case and trailing blanks count.
  const NeedsInstallCase cases[] = {
      {"nothing registered", true, {}, 1, {}},
      {"service pack 2", true, entry("a", sp2, nullptr), 0, {kAlreadyInstalled}},
      {"service pack 1 alone", true, entry("a", sp1, nullptr), 0, {kAlreadyInstalled}},
      {"longer version with an equal beginning", true, entry("a", kName, "2.0.50727.42"), 0,
       {withVersion("2.0.50727.42"), kAlreadyInstalled}},
      {"equal version", true, entry("a", kName, "2.0.50727"), 0,
       {withVersion("2.0.50727"), kAlreadyInstalled}},
      {"3.0", true, entry("a", kName, "3.0"), 0, {withVersion("3.0"), kAlreadyInstalled}},
      {"2.0.5 is smaller as text", true, entry("a", kName, "2.0.5"), 1, {}},
      {"10.0 is smaller as text", true, entry("a", kName, "10.0"), 1, {}},
      {"no DisplayVersion: skipped quietly", true, entry("a", kName, nullptr), 1, {}},
      {"name in another letter case", true, entry("a", "microsoft .NET Framework 2.0", "3.0"), 1,
       {}},
      {"name with a trailing blank", true, entry("a", std::string(kName) + " ", "3.0"), 1, {}},
      {"setup flag plays no part", true, {NdpFlag("v2.0.50727", 1)}, 1, {}},
      {"no package", false, entry("a", sp2, nullptr), 0, {kPackageMissing}},
  };
  for (const NeedsInstallCase& c : cases) ExpectNeedsInstall(c);

  // Enumeration goes on past an entry whose version is too small; only the
  // entry that decides is shown.
  NeedsInstallCase later = {"a later entry decides", true, entry("a", kName, "2.0.5"), 0,
                            {withVersion("2.0.50727.42"), kAlreadyInstalled}};
  // Entry "b" is seeded after entry "a", so the too-small version of "a" does not stop "b" from
  // deciding.
  for (const RegistrySeed& seed : entry("b", kName, "2.0.50727.42")) later.seeds.push_back(seed);
  ExpectNeedsInstall(later);
}

TEST(DotNet20OnWindows6_0And6_1, DISABLED_NeverInstalls) {
  ASSERT_TRUE(IsWindowsVersionAtLeast(0) && !IsWindowsVersionAtLeast(2)) << "needs Windows 6.0/6.1";
  const LogLine notRequired =
      Info("New Windows OS does not require to install 'Microsoft .NET Framework 2.0'.");
  // The uninstall key is missing too: reading it would log a line.
  for (bool withPackage : {false, true}) {
    SCOPED_TRACE(withPackage ? "with package" : "without package");
    test::StagedPackages staged;
    if (withPackage) staged.AddFile(kPackage);
    test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
    test::LogCapture log;
    // Returns 0 with or without the package, and logs nothing but notRequired. So neither the
    // package check nor the registry is reached on these versions.
    EXPECT_EQ(CDotNet20Installer().NeedsInstall(), 0);
    EXPECT_EQ(log.Lines(), std::vector<LogLine>{notRequired});
  }
}

// Reruns this program in a child process with only the tests matching filter, disabled ones
// included, while this program's file name is set to the given Wine Windows version.
void RunUnderWindowsVersion(const char* wineVersion, const std::string& filter) {
  SCOPED_TRACE(wineVersion);
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The version setting is keyed by the executable's bare file name, so it applies to the child
  // copy of this program while this object lives.
  test::ProgramWindowsVersion version(PathFindFileNameA(self), wineVersion);
  const test::ChildResult child = test::RunChild(std::string("\"") + self + "\" --gtest_filter=" +
                                                 filter + " --gtest_also_run_disabled_tests");
  // A child that cannot start fails at once, as its exit code and output would mean nothing.
  ASSERT_EQ(child.startError, 0u);
  EXPECT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_THAT(child.output, HasSubstr("[  PASSED  ]"));
  // Rejects a filter that matches no test, which would otherwise still print a passed summary and
  // exit with 0.
  EXPECT_THAT(child.output, Not(HasSubstr("[  PASSED  ] 0 tests")));
}

TEST(DotNet20Installer, SetupFlagDecidesFromWindows6_2) {
  RunUnderWindowsVersion("win8", "DotNet20FromWindows6_2.*");
  RunUnderWindowsVersion("win10", "DotNet20FromWindows6_2.*");
}

TEST(DotNet20Installer, UninstallEntriesDecideBeforeWindows6) {
  RunUnderWindowsVersion("winxp64", "DotNet20BeforeWindows6.*");
}

TEST(DotNet20Installer, NeverInstallsOnWindows6_0And6_1) {
  RunUnderWindowsVersion("vista", "DotNet20OnWindows6_0And6_1.*");
  RunUnderWindowsVersion("win7", "DotNet20OnWindows6_0And6_1.*");
}

TEST(DotNet20Installer, InstallRunsThePackageQuietlyAndReturnsItsExitCode) {
  // 1638 and 5100 mean "a newer build is present" only for the run times.
  for (DWORD exitCode : {0u, 3010u, 1638u, 5100u}) {
    SCOPED_TRACE(exitCode);
    test::StagedPackages staged;
    staged.AddStandIn(kPackage, exitCode);
    test::LogCapture log;
    EXPECT_EQ(CDotNet20Installer().Install(), static_cast<int>(exitCode));
    EXPECT_EQ(log.Lines(),
              std::vector<LogLine>{Info("Installing 'Microsoft .NET Framework 2.0' version 2.0.50727...")});
    // No working folder: the package starts in ours.
    EXPECT_EQ(staged.CallsOf(kPackage),
              (std::vector<std::string>{"cmdline=\"" + staged.Path(kPackage) + "\" /q",
                                        "cwd=" + test::CurrentFolder()}));
  }
}

TEST(DotNet20Installer, InstallReportsAPackageThatCannotStart) {
  test::StagedPackages staged;
  // A folder in the package's place cannot be launched. Install returns the launch error itself,
  // logged after the installing line.
  staged.AddFolder(kPackage);
  test::LogCapture log;
  EXPECT_EQ(CDotNet20Installer().Install(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(log.Lines(),
            (std::vector<LogLine>{
                Info("Installing 'Microsoft .NET Framework 2.0' version 2.0.50727..."),
                Error("Launch 'Microsoft .NET Framework 2.0' fails, last error: ERROR_ACCESS_DENIED.")}));
}

}  // namespace
