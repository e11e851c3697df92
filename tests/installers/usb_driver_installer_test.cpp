/*
 * Checks CUsbDriverInstaller, built from a package file name, a display name, an alternative name,
 * a version and a quiet level. NeedsInstall first looks for the package under "Driver" in the
 * program's folder, warning and answering 0 when it is absent. Otherwise it reads the uninstall
 * list of a redirected HKEY_LOCAL_MACHINE and answers 1 unless a matching entry carries an equal
 * or newer version. Install clears the attributes of setup files in the Windows "inf" folder and
 * logs a progress line. It then starts the system folder's msiexec.exe on the package and returns
 * its exit code, while StagedPackages and ReplacedMsiexec stage the packages and record the
 * starts.
 */
#include "installers/usb_driver_installer.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installers/driver_table.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/common/registry_fixture.h"
#include "tests/common/test_support.h"
#include "tests/installers/staging.h"

namespace {

using test::Error;
using test::Info;
using test::LogLine;
using test::RegistrySeed;
using test::Warning;

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kPackageFile[] = "Phone_K_USB_Driver_v3.8.0.msi";
const char kPackage[] = "Driver\\Phone_K_USB_Driver_v3.8.0.msi";
const char kName[] = "Phone K USB Driver";
const char kAlternativeName[] = "Factory K USB Driver";

// The quiet level goes straight to the constructor; the tests below show that 0 selects "/qr" and
// any other value "/qn".
CUsbDriverInstaller MakeDriverK(int quiet = 0) {
  return CUsbDriverInstaller(kPackageFile, kName, kAlternativeName, "3.8.0", quiet);
}

std::vector<RegistrySeed> Entry(const std::string& key, const std::string& name,
                                const char* version) {
  // A null `version` leaves DisplayVersion out, giving an entry that names the driver but has no
  // version.
  std::vector<RegistrySeed> seeds = {test::SeedText(kUninstall + "\\" + key, "DisplayName", name)};
  if (version != nullptr) {
    seeds.push_back(test::SeedText(kUninstall + "\\" + key, "DisplayVersion", version));
  }
  return seeds;
}

std::vector<RegistrySeed> Join(std::vector<std::vector<RegistrySeed>> parts) {
  // The list key comes first so that an empty `parts` still gives an existing, empty list, which
  // NeedsInstall reads without logging.
  std::vector<RegistrySeed> all = {test::SeedKey(kUninstall)};
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<LogLine> InstalledLines(const std::string& name, const std::string& version) {
  // An installed driver logs these two lines in this order: first with the registered version,
  // then without it.
  return {Info("'" + name + "' is already installed with version: '" + version + "'."),
          Info("'" + name + "' is already installed.")};
}

// The lines of a run without those of the attribute pass, which treats every
// setup file of the machine.
std::vector<LogLine> WithoutAttributeLines(const std::vector<LogLine>& lines) {
  std::vector<LogLine> kept;
  for (const LogLine& line : lines) {
    // rfind from position 0 tests only for the prefix, so every attribute line is dropped whatever
    // file it names.
    if (line.text.rfind("Remove attribute of file: ", 0) != 0) kept.push_back(line);
  }
  return kept;
}

TEST(DriverTable, FieldsLineUp) {
  // The four table strings, split on the same separator, give one field per driver at the same
  // position; only the K driver has a nonempty alternative name.
  const StringList files = SplitString(kDriverPackageFiles, kDriverFieldSeparator);
  EXPECT_EQ(files, (StringList{"Phone_K_USB_Driver_v3.8.0.msi", "Phone_R_USB_Driver_v1.2.0.msi",
                               "Phone_Velto_USB_Driver_v1.4.0.msi"}));
  EXPECT_EQ(SplitString(kDriverDisplayNames, kDriverFieldSeparator),
            (StringList{"Phone K USB Driver", "Phone R USB Driver", "Phone Velto USB Driver"}));
  EXPECT_EQ(SplitString(kDriverAlternativeDisplayNames, kDriverFieldSeparator),
            (StringList{"Factory K USB Driver", "", ""}));
  EXPECT_EQ(SplitString(kDriverVersions, kDriverFieldSeparator),
            (StringList{"3.8.0", "1.2.0", "1.4.0"}));
}

TEST(UsbDriverInstaller, NameIsTheDisplayName) {
  EXPECT_EQ(MakeDriverK().GetName(), kName);
  EXPECT_EQ(CUsbDriverInstaller("x.msi", "Phone R USB Driver", "", "1.2.0", 0).GetName(),
            "Phone R USB Driver");
}

TEST(UsbDriverInstaller, NeedsInstallWhenMissingOrOlder) {
  const struct {
    const char* what;
    std::vector<RegistrySeed> seeds;
    int expected;
    std::vector<LogLine> lines;
  } cases[] = {
      {"nothing registered", Join({}), 1, {}},
      {"equal version", Join({Entry("a", kName, "3.8.0")}), 0, InstalledLines(kName, "3.8.0")},
      {"older version", Join({Entry("a", kName, "3.7.9")}), 1, {}},
      {"newer version", Join({Entry("a", kName, "3.10.0")}), 0, InstalledLines(kName, "3.10.0")},
      {"a fourth component 0 is newer", Join({Entry("a", kName, "3.8.0.0")}), 0,
       InstalledLines(kName, "3.8.0.0")},
      {"3.8 is older than 3.8.0", Join({Entry("a", kName, "3.8")}), 1, {}},
      {"no DisplayVersion", Join({Entry("a", kName, nullptr)}), 1, {}},
      {"name in another letter case", Join({Entry("a", "phone k usb driver", "3.8.0")}), 1, {}},
      {"alternative name", Join({Entry("a", kAlternativeName, "3.8.0")}), 0,
       InstalledLines(kAlternativeName, "3.8.0")},
      {"alternative name first", Join({Entry("a", kName, "3.8.0"), Entry("b", kAlternativeName, "4.0")}),
       0, InstalledLines(kAlternativeName, "4.0")},
      {"older alternative, display name current",
       Join({Entry("a", kName, "3.8.0"), Entry("b", kAlternativeName, "3.0")}), 0,
       InstalledLines(kName, "3.8.0")},
      // Enumeration order is the order of the key names here.
      {"only the first entry decides", Join({Entry("a", kName, "3.7.0"), Entry("b", kName, "9.9.9")}),
       1, {}},
      {"the first entry decides also for the better",
       Join({Entry("a", kName, "3.8.1"), Entry("b", kName, "1.0")}), 0,
       InstalledLines(kName, "3.8.1")},
  };
  // Staged once for all cases, since without the package NeedsInstall answers 0 before it reads
  // the registry.
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
    test::SeedRegistry(HKEY_LOCAL_MACHINE, c.seeds);
    test::LogCapture log;
    // 1 means install; 0 means already installed or nothing to install.
    EXPECT_EQ(MakeDriverK().NeedsInstall(), c.expected);
    EXPECT_EQ(log.Lines(), c.lines);
  }
}

TEST(UsbDriverInstaller, AnEmptyAlternativeNameIsNotLookedFor) {
  test::StagedPackages staged;
  staged.AddFile("Driver\\Phone_R_USB_Driver_v1.2.0.msi");
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  // An entry with an empty DisplayName and a high version: if the empty alternative name were
  // compared, it would match and the answer would turn to 0.
  test::SeedRegistry(HKEY_LOCAL_MACHINE, Join({Entry("a", "", "9.9")}));
  test::LogCapture log;
  CUsbDriverInstaller driver("Phone_R_USB_Driver_v1.2.0.msi", "Phone R USB Driver", "", "1.2.0", 0);
  EXPECT_EQ(driver.NeedsInstall(), 1);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(UsbDriverInstaller, MissingPackageIsReportedWithoutLookingAtTheRegistry) {
  test::StagedPackages staged;
  staged.AddFile("Driver\\Phone_K_USB_Driver_v3.7.0.msi");  // not ours
  // The uninstall key is missing too: reading it would log a line.
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  test::LogCapture log;
  // Only the exact file name counts, so the 3.7.0 package is ignored; 0 here means nothing can be
  // installed, not that the driver is present.
  EXPECT_EQ(MakeDriverK().NeedsInstall(), 0);
  EXPECT_EQ(log.Lines(),
            std::vector<LogLine>{Warning("'Phone K USB Driver' installation package does not exist.")});
}

// Quiet 0 gives "/qr"; 1 and -1 both give "/qn", so any nonzero level runs silently.
TEST(UsbDriverInstaller, InstallRunsTheWindowsInstallerOnThePackage) {
  const struct {
    int quiet;
    const char* option;
  } cases[] = {{0, "/qr"}, {1, "/qn"}, {-1, "/qn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quiet);
    test::StagedPackages staged;
    staged.AddFile(kPackage);
    staged.AddStandIn("msiexec.exe");  // first for a search by name; never started
    test::ReplacedMsiexec msiexec;
    test::LogCapture log;
    EXPECT_EQ(MakeDriverK(c.quiet).Install(), 0);
    EXPECT_EQ(WithoutAttributeLines(log.Lines()),
              std::vector<LogLine>{Info("Installing 'Phone K USB Driver' version 3.8.0...")});
    // The recorded command line quotes the full system-folder path and the package path. The
    // recorded folder is this program's own, so the child is started without a working folder.
    EXPECT_EQ(msiexec.Calls(),
              (std::vector<std::string>{
                  "cmdline=\"" + test::ReplacedMsiexec::Path() + "\" /i \"" +
                      staged.Path(kPackage) + "\" " + c.option,
                  "cwd=" + test::CurrentFolder()}));
    // The empty record of the planted copy shows the start goes by full path, not by a search for
    // the name.
    EXPECT_TRUE(staged.CallsOf("msiexec.exe").empty());
  }
}

TEST(UsbDriverInstaller, InstallReturnsTheWindowsInstallersExitCode) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  test::ReplacedMsiexec msiexec(3010);
  test::LogCapture log;
  // The exit code 3010 comes back unchanged rather than being folded into success or failure.
  EXPECT_EQ(MakeDriverK().Install(), 3010);
}

TEST(UsbDriverInstaller, InstallReportsAWindowsInstallerThatCannotStart) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  // With a folder in place of msiexec.exe the start fails, and the error is both returned and
  // logged by its name.
  test::ReplacedMsiexec msiexec(0, /*startable=*/false);
  test::LogCapture log;
  EXPECT_EQ(MakeDriverK().Install(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WithoutAttributeLines(log.Lines()),
            (std::vector<LogLine>{
                Info("Installing 'Phone K USB Driver' version 3.8.0..."),
                Error("Install 'Phone K USB Driver' fails, last error: ERROR_ACCESS_DENIED.")}));
}

// The real Windows Installer, on a package whose launch condition is never
// met: nothing is installed, and its exit code comes back unchanged.
TEST(UsbDriverInstaller, APackageTheWindowsInstallerRejectsYieldsItsExitCode) {
  // No ReplacedMsiexec here, so the real Windows Installer runs; the refusing package is copied to
  // the name the installer looks for.
  test::StagedPackages staged;
  staged.AddCopy(test::TestMsi("Phone_R_USB_Driver_refuses.msi"),
                 "Driver\\Phone_R_USB_Driver_v1.2.0.msi");
  test::LogCapture log;
  CUsbDriverInstaller driver("Phone_R_USB_Driver_v1.2.0.msi", "Phone R USB Driver", "", "1.2.0",
                             /*quiet=*/1);
  EXPECT_EQ(driver.Install(), ERROR_INSTALL_FAILURE);
}

// A driver setup file in the Windows "inf" folder, removed afterwards.
class HiddenInfFile {
 public:
  // The process id in the name keeps concurrent runs from sharing one file.
  HiddenInfFile()
      : name_("oeminstallertest" + std::to_string(GetCurrentProcessId()) + ".inf"),
        path_(AppendPath(GetWindowsDirectoryPath("inf"), name_)) {
    EXPECT_TRUE(test::WriteFileText(path_, "[Version]\r\n"));
    // Hidden, so that a later check can see whether Install cleared the attribute.
    EXPECT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_HIDDEN));
  }
  ~HiddenInfFile() { test::RemovePath(path_); }
  HiddenInfFile(const HiddenInfFile&) = delete;
  HiddenInfFile& operator=(const HiddenInfFile&) = delete;

  const std::string& Name() const { return name_; }
  // Only the hidden bit is checked; the file's other attributes do not matter.
  bool IsHidden() const { return GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN; }

 private:
  std::string name_;
  std::string path_;
};

TEST(UsbDriverInstaller, InstallClearsTheSetupFileAttributesBeforeThePackageRuns) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  test::ReplacedMsiexec msiexec;
  HiddenInfFile inf;
  test::LogCapture log;
  EXPECT_EQ(MakeDriverK().Install(), 0);
  EXPECT_FALSE(inf.IsHidden());
  const std::vector<LogLine> lines = log.Lines();
  // find yields end() for a missing line, so the EXPECT_NE below guards the ordering check.
  const auto cleared = std::find(lines.begin(), lines.end(),
                                 Info("Remove attribute of file: " + inf.Name()));
  const auto installing = std::find(lines.begin(), lines.end(),
                                    Info("Installing 'Phone K USB Driver' version 3.8.0..."));
  EXPECT_NE(cleared, lines.end());
  // Iterators into one vector compare by position, so the attribute line must come before the
  // progress line.
  EXPECT_LT(cleared, installing);
}

TEST(UsbDriverInstaller, NeedsInstallLeavesTheSetupFilesAlone) {
  test::StagedPackages staged;
  staged.AddFile(kPackage);
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  test::SeedRegistry(HKEY_LOCAL_MACHINE, Join({}));
  HiddenInfFile inf;
  test::LogCapture log;
  // With an empty list NeedsInstall answers 1, yet it leaves the inf file hidden and logs nothing,
  // so the attribute pass belongs to Install only.
  EXPECT_EQ(MakeDriverK().NeedsInstall(), 1);
  EXPECT_TRUE(inf.IsHidden());
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
