/*
 * Checks CVaqInstaller, built from a package extension and a quiet flag. NeedsInstall answers 1
 * without reading any file, and the name does not depend on the arguments. Install logs the
 * progress line, then looks for the package directly in the program's folder under the name
 * "QEVZU_v6.2.8" plus the extension. When the package is absent it logs an error and returns 2.
 * Otherwise it starts the system folder's msiexec.exe with /i and returns that program's exit
 * code.
 */
#include "installers/vaq_installer.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/test_support.h"
#include "tests/installers/staging.h"

namespace {

using test::Error;
using test::Info;
using test::LogLine;

const char kPackage[] = "QEVZU_v6.2.8.ms_";
const LogLine kProgress = Info("Installing 'QEVZU' version 6.2.8...");

TEST(VaqInstaller, AlwaysNeedsInstallWithoutLookingAtAnything) {
  for (bool withPackage : {false, true}) {
    SCOPED_TRACE(withPackage);
    test::StagedPackages staged;
    if (withPackage) staged.AddFile(kPackage);
    test::LogCapture log;
    CVaqInstaller installer(".ms_", 0);
    // Asked twice, it gives the same answer, and neither call logs, whether or not the package is
    // staged.
    EXPECT_EQ(installer.NeedsInstall(), 1);
    EXPECT_EQ(installer.NeedsInstall(), 1);
    EXPECT_EQ(installer.GetName(), "QEVZU");
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(VaqInstaller, MissingPackageFailsWithTwoAndStartsNothing) {
  // No file, the right file inside the "Deployment" folder, and the right stem with ".msi" instead
  // of the given ".ms_": none of these counts as the package.
  const char* const misplaced[] = {nullptr, "Deployment\\QEVZU_v6.2.8.ms_", "QEVZU_v6.2.8.msi"};
  for (const char* file : misplaced) {
    SCOPED_TRACE(file ? file : "no file");
    test::StagedPackages staged;
    if (file != nullptr) staged.AddFile(file);
    test::ReplacedMsiexec msiexec;
    test::LogCapture log;
    EXPECT_EQ(CVaqInstaller(".ms_", 0).Install(), 2);
    // The progress line comes before the error, so the package is looked for only after the
    // progress is logged.
    EXPECT_EQ(log.Lines(),
              (std::vector<LogLine>{kProgress, Error("VAQ installer package doesn't exist")}));
    EXPECT_TRUE(msiexec.Calls().empty());
  }
}

TEST(VaqInstaller, InstallRunsTheWindowsInstallerOnThePackage) {
  const struct {
    int quiet;
    const char* option;  // after the blank that follows the quoted path
  } cases[] = {{0, ""}, {1, "/qn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quiet);
    test::StagedPackages staged;
    staged.AddFile(kPackage);
    staged.AddStandIn("msiexec.exe");  // first for a search by name; never started
    test::ReplacedMsiexec msiexec;
    test::LogCapture log;
    // Quiet 1 adds "/qn", and quiet 0 adds nothing. The recorded folder shows that no working
    // folder is passed.
    EXPECT_EQ(CVaqInstaller(".ms_", c.quiet).Install(), 0);
    EXPECT_EQ(log.Lines(), std::vector<LogLine>{kProgress});
    EXPECT_EQ(msiexec.Calls(),
              (std::vector<std::string>{
                  "cmdline=\"" + test::ReplacedMsiexec::Path() + "\" /i \"" +
                      staged.Path(kPackage) + "\" " + c.option,
                  "cwd=" + test::CurrentFolder()}));
    EXPECT_TRUE(staged.CallsOf("msiexec.exe").empty());
  }
}

TEST(VaqInstaller, ThePackageNameTakesTheGivenExtension) {
  test::StagedPackages staged;
  staged.AddFile("QEVZU_v6.2.8.msi");
  test::ReplacedMsiexec msiexec;
  test::LogCapture log;
  // The extension given, ".msi", selects the file named with it.
  EXPECT_EQ(CVaqInstaller(".msi", 1).Install(), 0);
  EXPECT_EQ(msiexec.Calls().at(0),
            "cmdline=\"" + test::ReplacedMsiexec::Path() + "\" /i \"" +
                staged.Path("QEVZU_v6.2.8.msi") + "\" /qn");
}

TEST(VaqInstaller, InstallReturnsTheWindowsInstallersExitCode) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  test::ReplacedMsiexec msiexec(3010);
  test::LogCapture log;
  EXPECT_EQ(CVaqInstaller(".ms_", 0).Install(), 3010);
}

TEST(VaqInstaller, InstallReportsAWindowsInstallerThatCannotStart) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  test::ReplacedMsiexec msiexec(0, /*startable=*/false);
  test::LogCapture log;
  // Unlike the driver installer, this installer logs the last error as a number, 5, not by its
  // name.
  EXPECT_EQ(CVaqInstaller(".ms_", 0).Install(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(log.Lines(),
            (std::vector<LogLine>{kProgress,
                                  Error("Install 'QEVZU_v6.2.8.ms_' fails, last error: 5.")}));
}

// The real Windows Installer. The package is removed again afterwards, so
// the test prefix keeps no product of it.
TEST(VaqInstaller, TheWindowsInstallerInstallsThePackage) {
  test::StagedPackages staged;
  staged.AddCopy(test::TestMsi("QEVZU_v6.2.8.ms_"), kPackage);
  test::LogCapture log;
  EXPECT_EQ(CVaqInstaller(".ms_", /*quiet=*/1).Install(), 0);
  // Removing the product with msiexec /x and checking that its exit code is 0 shows that Install
  // really installed it.
  const test::ChildResult removal =
      test::RunChild("msiexec.exe /x \"" + staged.Path(kPackage) + "\" /qn");
  EXPECT_EQ(removal.exitCode, 0u) << removal.output;
}

TEST(VaqInstaller, APackageTheWindowsInstallerRejectsYieldsItsExitCode) {
  test::StagedPackages staged;
  staged.AddCopy(test::TestMsi("QEVZU_refuses.ms_"), kPackage);
  test::LogCapture log;
  // The real Windows Installer's ERROR_INSTALL_FAILURE comes back as it is.
  EXPECT_EQ(CVaqInstaller(".ms_", /*quiet=*/1).Install(), ERROR_INSTALL_FAILURE);
}

}  // namespace
