// End-to-end scenarios: the real setup.exe in a staged deployment folder.
// Each TEST(Scenario, X) runs in a Wine prefix of its own (see CMakeLists).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "sys/handles.h"
#include "tests/common/registry_fixture.h"
#include "tests/e2e/deployment.h"

namespace e2e {
namespace {

using test::LogLine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;

// The registry paths as setup.exe names them in its log lines; they are used to build the expected
// error lines.
const char kNdpKey[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
const char kProductsKey[] = "Installer\\Products";
const char kDotNet[] = "Microsoft .NET Framework 2.0";
const char kVc2005[] = "Microsoft Visual C++ 2005 Redistributable";

// These helpers build lines with exactly the text and level setup.exe logs, so whole runs can be
// compared line for line.
LogLine Info(const std::string& text) { return {LOG_INFO, text}; }
LogLine Error(const std::string& text) { return {LOG_ERROR, text}; }
LogLine Warning(const std::string& text) { return {LOG_WARNING, text}; }

// For example, Installing("QEVZU", "6.2.8") gives "Installing 'QEVZU' version 6.2.8...".
LogLine Installing(const std::string& name, const std::string& version) {
  return Info("Installing '" + name + "' version " + version + "...");
}
LogLine PackageMissing(const std::string& name) {
  return Warning("'" + name + "' installation package does not exist.");
}
LogLine AlreadyInstalled(const std::string& name) {
  return Info("'" + name + "' is already installed.");
}
// The path is logged as relative to the hive, as setup.exe passes it, not as a full key path.
LogLine OpenFailed(const std::string& path) {
  return Error("Open registry '" + path + "' fails, last error: ERROR_FILE_NOT_FOUND.");
}
// The USB step logs this at error level even when it succeeds, and it is the last line of every
// complete run.
const LogLine kUsbStep = Error("Set registry to disable device USB serial number");
const LogLine kToolInstalling = Installing("QEVZU", "6.2.8");

// The lines a run logs for vendor packages that are all missing.
std::vector<LogLine> VendorPackagesMissing() {
  // One warning for each of the five vendor packages, in sequence order.
  std::vector<LogLine> lines;
  for (Vendor vendor : kAllVendors) lines.push_back(PackageMissing(PackageOf(vendor).name));
  return lines;
}
std::vector<LogLine> DriverPackagesMissing() {
  // One warning for each of the three drivers, in sequence order.
  std::vector<LogLine> lines;
  for (const DriverPackage& driver : kDrivers) lines.push_back(PackageMissing(driver.name));
  return lines;
}

template <typename T>
std::vector<T> Concat(std::initializer_list<std::vector<T>> parts) {
  // Joins the parts in the order given; the full-run expectations are built from the step lists
  // this way.
  std::vector<T> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The lines of a run from `first` (inclusive) up to `end` (exclusive).
std::vector<LogLine> LinesBetween(const RunResult& run, const LogLine& first, const LogLine& end) {
  // If `first` is absent, `from` is the end and the result is empty. If `end` is absent, the range
  // runs to the last line, so LogLine{0, ""} is used to mean "to the end".
  auto from = std::find(run.lines.begin(), run.lines.end(), first);
  auto to = std::find(from, run.lines.end(), end);
  return std::vector<LogLine>(from, to);
}

std::vector<LogLine> VendorAlreadyInstalledLines(Vendor vendor) {
  const VendorPackage& package = PackageOf(vendor);
  // The run-time packages are found by their uninstall entry, and that line has no quotes around
  // the name; on Windows 10 the .NET step reads the setup flag instead.
  if (vendor == Vendor::DotNet) {  // Windows 10: the setup flag decides
    return {Info("'Microsoft .NET Framework 2.0' is already installed with value: '1'."),
            AlreadyInstalled(kDotNet)};
  }
  return {Info(std::string(package.name) + " is already installed."),
          AlreadyInstalled(package.name)};
}

std::vector<LogLine> DriverAlreadyInstalledLines(const DriverPackage& driver) {
  // The driver lines name the version found in the registry.
  return {Info("'" + std::string(driver.name) + "' is already installed with version: '" +
               driver.version + "'."),
          AlreadyInstalled(driver.name)};
}

// The lines of a run that installs everything on a bare Windows 10.
std::vector<LogLine> FirstRunOnABareMachine() {
  // Only the first two vendor packages are preceded by OpenFailed: .NET reads the missing NDP key,
  // and each 2005 package tries the missing Installer\Products key first. The 2008 and 2010
  // packages log only their install line.
  return {
      OpenFailed(kNdpKey),
      Installing(kDotNet, "2.0.50727"),
      OpenFailed(kProductsKey),
      Installing(kVc2005, "8.0.61001"),
      OpenFailed(kProductsKey),
      Installing(kVc2005, "8.0.59193"),
      Installing("Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729"),
      Installing("Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219"),
      Installing("Phone K USB Driver", "3.8.0"),
      Installing("Phone R USB Driver", "1.2.0"),
      Installing("Phone Velto USB Driver", "1.4.0"),
      kToolInstalling,
      kUsbStep,
  };
}

// A run that finds every component present: only the tool's package and the
// USB step run.
std::vector<LogLine> RunOnAMachineWithEverything() {
  // Every component logs two "already installed" lines; the tool's package installs on every run,
  // followed by the USB step.
  return Concat<LogLine>({
      VendorAlreadyInstalledLines(Vendor::DotNet),
      VendorAlreadyInstalledLines(Vendor::Vc2005Sp1),
      VendorAlreadyInstalledLines(Vendor::Vc2005),
      VendorAlreadyInstalledLines(Vendor::Vc2008),
      VendorAlreadyInstalledLines(Vendor::Vc2010),
      DriverAlreadyInstalledLines(kDrivers[0]),
      DriverAlreadyInstalledLines(kDrivers[1]),
      DriverAlreadyInstalledLines(kDrivers[2]),
      {kToolInstalling, kUsbStep},
  });
}

// The drivers and the tool's package are registered, and the USB step wrote
// every model's value.
void ExpectDriversToolAndUsbFlagsInstalled() {
  // IsSupersetOf is used because the list also holds the entries of the vendor packages and any
  // others. 37 is the number of values the USB step writes.
  EXPECT_THAT(UninstallDisplayNames(),
              IsSupersetOf({"Phone K USB Driver", "Phone R USB Driver", "Phone Velto USB Driver",
                            "QEVZU"}));
  EXPECT_EQ(UsbFlagsValues().size(), 37u);
}

bool HasUninstallName(const std::string& name) {
  // Only setup.exe's registry view is searched.
  const std::vector<std::string> names = UninstallDisplayNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// --- The whole sequence -------------------------------------------------

TEST(Scenario, BareMachineInstallsEverythingThenFindsItPresent) {
  // The UsbFlags key is seeded first, because setup.exe does not create it (see
  // MissingUsbFlagsKeyIsLoggedAndLeftAbsent).
  CreateUsbFlagsKey();
  Deployment deployment("bare");
  deployment.AddEverything();

  const RunResult first = deployment.Run();
  EXPECT_EQ(first.exitCode, 0u);
  EXPECT_THAT(first.lines, ElementsAreArray(FirstRunOnABareMachine()));
  EXPECT_EQ(first.console, "");  // everything went to the logging library
  // Every vendor package was started exactly once by the first run.
  for (Vendor vendor : kAllVendors) {
    SCOPED_TRACE(PackageOf(vendor).file);
    const std::vector<Deployment::Call> calls = deployment.CallsOf(vendor);
    ASSERT_EQ(calls.size(), 1u);
  }
  ExpectDriversToolAndUsbFlagsInstalled();

  // The second run finds everything registered by the first, so no vendor package runs again and
  // the call counts stay at one.
  const RunResult second = deployment.Run();
  EXPECT_EQ(second.exitCode, 0u);
  const std::vector<LogLine> secondExpected = RunOnAMachineWithEverything();
  EXPECT_THAT(second.lines, ElementsAreArray(secondExpected));
  for (Vendor vendor : kAllVendors) {
    EXPECT_EQ(deployment.CallsOf(vendor).size(), 1u) << "started again: " << PackageOf(vendor).file;
  }
}

TEST(Scenario, VendorPackagesGetTheirArgumentsAndWorkingFolders) {
  // Only the vendor packages and the tool are staged, so the drivers are missing and the run still
  // ends with 0.
  CreateUsbFlagsKey();
  Deployment deployment("arguments");
  deployment.AddAllVendors();
  deployment.AddToolPackage();
  ASSERT_EQ(deployment.Run().exitCode, 0u);
  const std::string packages = deployment.Folder() + "\\Deployment";
  for (Vendor vendor : kAllVendors) {
    const VendorPackage& package = PackageOf(vendor);
    SCOPED_TRACE(package.file);
    const std::vector<Deployment::Call> calls = deployment.CallsOf(vendor);
    ASSERT_EQ(calls.size(), 1u);
    // Setup quotes the full package path and appends the arguments from kVendorPackages, such as
    // "/q" or "/passive".
    EXPECT_EQ(calls[0].commandLine,
              "\"" + packages + "\\" + package.file + "\" " + package.arguments);
    // The .NET package inherits setup's folder; the run times start in theirs.
    EXPECT_EQ(calls[0].workingFolder, vendor == Vendor::DotNet ? "C:\\" : packages);
  }
}

TEST(Scenario, MissingVendorPackageIsPassedOverWithAWarning) {
  // The Vc2005 package is left out on purpose; the others are present.
  CreateUsbFlagsKey();
  Deployment deployment("missing-vendor");
  deployment.AddVendor(Vendor::DotNet);
  deployment.AddVendor(Vendor::Vc2005Sp1);
  deployment.AddVendor(Vendor::Vc2008);
  deployment.AddVendor(Vendor::Vc2010);
  deployment.AddAllDrivers();
  deployment.AddToolPackage();

  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  const std::vector<LogLine> expected = {
      Installing(kVc2005, "8.0.61001"),
      PackageMissing(kVc2005),
      Installing("Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729"),
  };
  // The window runs from the SP1 install line up to the 2010 install line, so it shows the warning
  // standing in for Vc2005 and the run carrying on to 2008.
  EXPECT_EQ(LinesBetween(run, expected[0], Installing(
      "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219")),
            expected);
  // The run still reaches the USB step and writes all 37 values.
  EXPECT_THAT(run.lines, Contains(kUsbStep));
  EXPECT_EQ(UsbFlagsValues().size(), 37u);
}

TEST(Scenario, RestartRequestOfARunTimeStopsTheRun) {
  CreateUsbFlagsKey();
  Deployment deployment("restart");
  deployment.AddEverything();
  StandIn restart;
  // 3010 is the exit code this scenario uses for a restart request.
  restart.exitCode = 3010;
  deployment.AddVendor(Vendor::Vc2005Sp1, restart);

  const RunResult run = deployment.Run();
  // The package's exit code becomes setup's exit code, and the failure line is the last one
  // logged.
  EXPECT_EQ(run.exitCode, 3010u);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(),
            Error("Install VC2005 v8.0.61001 redistributable package fails, last error: 3010."));
  // None of the later run times were started, the USB step did not run, and the tool was not
  // installed.
  for (Vendor later : {Vendor::Vc2005, Vendor::Vc2008, Vendor::Vc2010}) {
    EXPECT_TRUE(deployment.CallsOf(later).empty()) << PackageOf(later).file;
  }
  EXPECT_THAT(run.lines, Not(Contains(kUsbStep)));
  EXPECT_TRUE(UsbFlagsValues().empty());
  EXPECT_FALSE(HasUninstallName("QEVZU"));
}

TEST(Scenario, FailingSecondDriverStopsBeforeTheThirdAndTheTool) {
  CreateUsbFlagsKey();
  Deployment deployment("driver-fails");
  deployment.AddDriver(0);
  deployment.AddDriver(1, "Phone_R_USB_Driver_invalid.msi");
  deployment.AddDriver(2);
  deployment.AddToolPackage();
  // The rejection code is measured by running msiexec on the same file first, so the exit code
  // setup.exe should pass on is known exactly.
  const DWORD rejected =
      MsiexecInstallResult(deployment.Folder() + "\\Driver\\" + kDrivers[1].file);
  ASSERT_NE(rejected, 0u);

  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, rejected);
  // The vendor packages are all missing; the first driver installs, and the second fails with
  // msiexec's code. The third driver and the tool never appear.
  const std::vector<LogLine> expected = Concat<LogLine>({
      VendorPackagesMissing(),
      {Installing("Phone K USB Driver", "3.8.0"), Installing("Phone R USB Driver", "1.2.0"),
       Error("Install USB driver package fails, last error: " + std::to_string(rejected) + ".")},
  });
  EXPECT_THAT(run.lines, ElementsAreArray(expected));
  EXPECT_TRUE(HasUninstallName("Phone K USB Driver"));
  EXPECT_FALSE(HasUninstallName("Phone Velto USB Driver"));
  EXPECT_FALSE(HasUninstallName("QEVZU"));
  EXPECT_TRUE(UsbFlagsValues().empty());
}

// --- .NET Framework by Windows version ----------------------------------

struct DotNetCase {
  // A label shown by SCOPED_TRACE for each case.
  const char* what;
  std::vector<test::RegistrySeed> seeds;  // below HKEY_LOCAL_MACHINE
  std::vector<LogLine> expected;          // the .NET step's lines
};

// Runs setup once per case with only the .NET package, and compares the
// .NET step's lines; the machine is put back between cases.
void RunDotNetCases(const char* windows, const std::vector<DotNetCase>& cases) {
  // One folder serves every case. The version is set after the constructor because the constructor
  // sets win10.
  Deployment deployment(std::string("dotnet-") + windows);
  SetWindowsVersion(windows);
  deployment.AddVendor(Vendor::DotNet);
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  for (const DotNetCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::SeedRegistry(HKEY_LOCAL_MACHINE, c.seeds);
    const RunResult run = deployment.Run();
    // Exit code 2 comes from the missing tool package at the end, not from the .NET step.
    EXPECT_EQ(run.exitCode, 2u);  // the tool's package is not staged
    // Only .NET is staged, so the next step warns that the 2005 SP1 package is missing; its name
    // equals kVc2005, and everything before that warning belongs to the .NET step.
    const auto end = std::find(run.lines.begin(), run.lines.end(), PackageMissing(kVc2005));
    EXPECT_EQ(std::vector<LogLine>(run.lines.begin(), end), c.expected);
    // Removes the NDP key, the uninstall entry vendor_standin.exe registers for the .NET package,
    // and the case's own keys, so the next case starts from a bare machine.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNdpKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (uninstall + "\\standin_dotnetfx.exe").c_str());
    for (const test::RegistrySeed& seed : c.seeds) {
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, seed.keyPath.c_str());
    }
  }
}

std::string UninstallEntry(const char* key) {
  // Full path below HKLM of an uninstall entry with the given subkey name.
  return std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + key;
}

TEST(Scenario, DotNetOnWindows7IsNeverInstalled) {
  // On Windows 7 the .NET step logs a single line and does not look for the package; the next line
  // already concerns the 2005 SP1 package.
  Deployment deployment("dotnet-win7");  // not even the package is needed
  SetWindowsVersion("win7");
  const RunResult run = deployment.Run();
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0],
            Info("New Windows OS does not require to install 'Microsoft .NET Framework 2.0'."));
  EXPECT_EQ(run.lines[1], PackageMissing(kVc2005));
}

TEST(Scenario, DotNetOnWindowsXpFollowsTheInstalledProgramsList) {
  // On Windows XP an installed-programs entry decides. A Service Pack name counts without a
  // version. An entry with the exact name counts only if its version is at least "2.0.50727"
  // compared as text: "2.0.5" is a shorter prefix and smaller, and "10.0" is smaller because '1'
  // sorts before '2'. When two entries match, the later one decides.
  const LogLine install = Installing(kDotNet, "2.0.50727");
  // Seeds one uninstall entry; a null version leaves DisplayVersion out.
  const auto entry = [](const char* key, const char* name, const char* version) {
    std::vector<test::RegistrySeed> seeds = {test::SeedText(UninstallEntry(key), "DisplayName", name)};
    if (version != nullptr) {
      seeds.push_back(test::SeedText(UninstallEntry(key), "DisplayVersion", version));
    }
    return seeds;
  };
  const auto withVersion = [](const char* version) {
    return std::vector<LogLine>{
        Info(std::string("'Microsoft .NET Framework 2.0' is already installed with version: '") +
             version + "'."),
        AlreadyInstalled(kDotNet)};
  };
  const std::vector<DotNetCase> cases = {
      {"nothing registered", {}, {install}},
      {"service pack 2", entry("sp2", "Microsoft .NET Framework 2.0 Service Pack 2", nullptr),
       {AlreadyInstalled(kDotNet)}},
      {"service pack 1", entry("sp1", "Microsoft .NET Framework 2.0 Service Pack 1", nullptr),
       {AlreadyInstalled(kDotNet)}},
      {"same version", entry("a", kDotNet, "2.0.50727"), withVersion("2.0.50727")},
      {"longer version", entry("a", kDotNet, "2.0.50727.42"), withVersion("2.0.50727.42")},
      {"greater text", entry("a", kDotNet, "3.0"), withVersion("3.0")},
      {"smaller text", entry("a", kDotNet, "2.0.5"), {install}},
      {"10.0 sorts before 2.0 as text", entry("a", kDotNet, "10.0"), {install}},
      {"no version", entry("a", kDotNet, nullptr), {install}},
      {"name in other case", entry("a", "Microsoft .NET framework 2.0", "2.0.50727"), {install}},
      {"name with a trailing blank", entry("a", "Microsoft .NET Framework 2.0 ", "2.0.50727"),
       {install}},
      {"second entry decides",
       Concat<test::RegistrySeed>({entry("a", kDotNet, "1.0"), entry("b", kDotNet, "2.1")}),
       withVersion("2.1")},
  };
  RunDotNetCases(kWindowsXp, cases);
}

TEST(Scenario, DotNetOnWindows10FollowsTheSetupFlag) {
  // On Windows 10 only an Install DWORD of 1 under NDP\v2.0.50727 counts. OpenFailed appears only
  // when NDP itself is missing. The subkey name is matched exactly, so "V2.0.50727" does not
  // count. An uninstall entry does not count either.
  const std::string v2 = std::string(kNdpKey) + "\\v2.0.50727";
  const LogLine install = Installing(kDotNet, "2.0.50727");
  // Seeds the Install flag as a REG_DWORD under the given key.
  const auto flag = [&](const std::string& key, DWORD value) {
    return std::vector<test::RegistrySeed>{
        test::SeedBytes(key, "Install", REG_DWORD, test::DwordBytes(value))};
  };
  const std::vector<DotNetCase> cases = {
      {"no setup key", {}, {OpenFailed(kNdpKey), install}},
      {"flag 1", flag(v2, 1),
       {Info("'Microsoft .NET Framework 2.0' is already installed with value: '1'."),
        AlreadyInstalled(kDotNet)}},
      {"flag 0", flag(v2, 0), {install}},
      {"flag 2", flag(v2, 2), {install}},
      {"no flag", {test::SeedKey(v2)}, {install}},
      {"subkey in other case", flag(std::string(kNdpKey) + "\\V2.0.50727", 1), {install}},
      {"uninstall entry does not count",
       {test::SeedKey(kNdpKey),
        test::SeedText(UninstallEntry("sp2"), "DisplayName",
                       "Microsoft .NET Framework 2.0 Service Pack 2")},
       {install}},
  };
  RunDotNetCases("win10", cases);
}

// --- Visual C++ run times -----------------------------------------------

TEST(Scenario, RunTimeDetectionIsExact) {
  // These seeded entries must not be taken for SP1's "8.0.61001": "8.0.59193" is another build and
  // "8.0.61001.1" is longer. The other-build entry does satisfy the plain 2005 package, and the
  // lower-case 2008 name matches nothing.
  CreateUsbFlagsKey();
  AddUninstallEntry("vc2005-other-build", kVc2005, "8.0.59193");
  AddUninstallEntry("vc2005-longer", kVc2005, "8.0.61001.1");
  AddUninstallEntry("vc2008-other-case",
                    "microsoft visual c++ 2008 redistributable - x86 9.0.30729.17", "9.0.30729");
  Deployment deployment("runtimes");
  for (Vendor vendor : {Vendor::Vc2005Sp1, Vendor::Vc2005, Vendor::Vc2008}) {
    StandIn quiet;
    // registers = false keeps the SP1 install from registering anything itself, so the 2005
    // "already installed" lines can come only from the seeded entry.
    quiet.registers = false;
    deployment.AddVendor(vendor, quiet);
  }
  const RunResult run = deployment.Run();
  // OpenFailed appears only before the SP1 install, because the orphan check runs only before a
  // 2005 package that is installed.
  const std::vector<LogLine> expected = {
      PackageMissing(kDotNet),
      OpenFailed(kProductsKey),
      Installing(kVc2005, "8.0.61001"),
      Info(std::string(kVc2005) + " is already installed."),
      AlreadyInstalled(kVc2005),
      Installing("Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729"),
      PackageMissing("Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219"),
  };
  ASSERT_GE(run.lines.size(), expected.size());
  EXPECT_EQ(std::vector<LogLine>(run.lines.begin(), run.lines.begin() + expected.size()), expected);
}

TEST(Scenario, OrphanedProductKeysOf2005AreDeletedBeforeEach2005Package) {
  // In HKCR\Installer\Products, "orphan" has the 2005 name and no SourceList, "with-source" has
  // one, and the other two carry other names.
  const std::string products = kProductsKey;
  test::SeedRegistry(HKEY_CLASSES_ROOT, {
      test::SeedText(products + "\\orphan", "ProductName", kVc2005),
      test::SeedKey(products + "\\orphan\\Features\\Deep"),
      test::SeedText(products + "\\with-source", "ProductName", kVc2005),
      test::SeedKey(products + "\\with-source\\SourceList"),
      test::SeedText(products + "\\other", "ProductName", "Some Other Product"),
      test::SeedText(products + "\\vc2008",  "ProductName",
                     "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17"),
  });
  Deployment deployment("orphans");
  deployment.AddVendor(Vendor::Vc2008);
  deployment.AddVendor(Vendor::Vc2010);
  // The first run has only the 2008 and 2010 packages, so no 2005 step runs and the orphan stays.
  deployment.Run();
  EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, products + "\\orphan"))
      << "the 2008 and 2010 installers delete nothing";

  deployment.AddVendor(Vendor::Vc2005);
  deployment.Run();
  // Once a 2005 package is staged, only the orphan's whole tree is removed; the entries with a
  // SourceList or another name remain.
  EXPECT_FALSE(test::KeyExists(HKEY_CLASSES_ROOT, products + "\\orphan"));
  EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, products + "\\with-source\\SourceList"));
  EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, products + "\\other"));
  EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, products + "\\vc2008"));
}

LogLine NewerBuildPresent(const std::string& name, DWORD exitCode) {
  // For example, NewerBuildPresent("X", 1638) gives "'X' is present in a newer build (package exit
  // code 1638)."
  return Info("'" + name + "' is present in a newer build (package exit code " +
              std::to_string(exitCode) + ").");
}

// Windows Update has patched every run time past our builds: the older
// packages refuse to run and register nothing, and the run goes on.
TEST(Scenario, RunTimesPresentInANewerBuildDoNotStopTheRun) {
  CreateUsbFlagsKey();
  Deployment deployment("newer-runtimes");
  deployment.AddEverything();
  // 1638 and 5100 are the refusal codes these packages return here; setup logs each as a newer
  // build and goes on.
  const struct {
    Vendor vendor;
    DWORD exitCode;
  } refusals[] = {{Vendor::Vc2005Sp1, 1638}, {Vendor::Vc2005, 1638}, {Vendor::Vc2008, 1638},
                  {Vendor::Vc2010, 5100}};
  for (const auto& refusal : refusals) {
    StandIn refuses;
    refuses.exitCode = refusal.exitCode;
    refuses.registers = false;
    deployment.AddVendor(refusal.vendor, refuses);
  }

  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  const std::string vc2008 = PackageOf(Vendor::Vc2008).name;
  const std::string vc2010 = PackageOf(Vendor::Vc2010).name;
  const std::vector<LogLine> expected = {
      Installing(kVc2005, "8.0.61001"),  NewerBuildPresent(kVc2005, 1638),
      OpenFailed(kProductsKey),          Installing(kVc2005, "8.0.59193"),
      NewerBuildPresent(kVc2005, 1638),  Installing(vc2008, "9.0.30729"),
      NewerBuildPresent(vc2008, 1638),   Installing(vc2010, "10.0.40219"),
      NewerBuildPresent(vc2010, 5100),
  };
  // The window ends at the first driver's install line, which shows that the run went on to the
  // drivers after every refusal.
  EXPECT_EQ(LinesBetween(run, expected[0], Installing("Phone K USB Driver", "3.8.0")), expected);
  ExpectDriversToolAndUsbFlagsInstalled();
}

TEST(Scenario, RunTimeFailingForAnotherReasonStillStopsTheRun) {
  CreateUsbFlagsKey();
  Deployment deployment("runtime-fails");
  deployment.AddEverything();
  StandIn newer;
  // SP1 refuses with 1638, which is tolerated; the plain 2005 package then fails with 1603, which
  // is not.
  newer.exitCode = 1638;
  newer.registers = false;
  deployment.AddVendor(Vendor::Vc2005Sp1, newer);
  StandIn fatal;
  fatal.exitCode = 1603;
  deployment.AddVendor(Vendor::Vc2005, fatal);

  const RunResult run = deployment.Run();
  // 1603 becomes the exit code, the tolerated refusal is still logged, and nothing after the 2005
  // package runs.
  EXPECT_EQ(run.exitCode, 1603u);
  EXPECT_THAT(run.lines, Contains(NewerBuildPresent(kVc2005, 1638)));
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(),
            Error("Install VC2005 v8.0.59193 redistributable package fails, last error: 1603."));
  for (Vendor later : {Vendor::Vc2008, Vendor::Vc2010}) {
    EXPECT_TRUE(deployment.CallsOf(later).empty()) << PackageOf(later).file;
  }
  EXPECT_FALSE(HasUninstallName("Phone K USB Driver"));
  EXPECT_FALSE(HasUninstallName("QEVZU"));
  EXPECT_TRUE(UsbFlagsValues().empty());
}

// --- USB drivers ----------------------------------------------------------

struct DriverCase {
  const char* what;
  // Each entry is seeded as its own uninstall key, driver0, driver1 and so on, in this order.
  std::vector<std::pair<std::string, std::string>> entries;  // DisplayName, DisplayVersion
  std::vector<LogLine> expected;  // the first driver's lines
};

TEST(Scenario, DriverVersionsAreComparedNumerically) {
  const LogLine install = Installing("Phone K USB Driver", "3.8.0");
  const auto installedWith = [](const char* name, const char* version) {
    return std::vector<LogLine>{
        Info(std::string("'") + name + "' is already installed with version: '" + version + "'."),
        AlreadyInstalled(name)};
  };
  const std::vector<DriverCase> cases = {
      {"equal", {{"Phone K USB Driver", "3.8.0"}}, installedWith("Phone K USB Driver", "3.8.0")},
      {"older", {{"Phone K USB Driver", "3.7.9"}}, {install}},
      {"longer and equal", {{"Phone K USB Driver", "3.8.0.0"}},
       installedWith("Phone K USB Driver", "3.8.0.0")},
      {"shorter", {{"Phone K USB Driver", "3.8"}}, {install}},
      {"newer, numerically", {{"Phone K USB Driver", "3.10.0"}},
       installedWith("Phone K USB Driver", "3.10.0")},
      {"name in other case", {{"phone k usb driver", "3.8.0"}}, {install}},
      {"alternative name", {{"Factory K USB Driver", "3.8.0"}, {"Phone K USB Driver", "1.0"}},
       installedWith("Factory K USB Driver", "3.8.0")},
      {"only the first entry decides", {{"Phone K USB Driver", "1.0"}, {"Phone K USB Driver", "9.0"}},
       {install}},
  };
  // msiexec rejects the package, so the machine stays as seeded and the run
  // ends right after the first driver's lines.
  Deployment deployment("driver-versions");
  // An invalid MSI under the first driver's name makes every install attempt fail without
  // registering anything, so one deployment serves all cases and the seeded entries alone decide.
  deployment.AddDriver(0, "Phone_R_USB_Driver_invalid.msi");
  const DWORD rejected =
      MsiexecInstallResult(deployment.Folder() + "\\Driver\\" + kDrivers[0].file);
  ASSERT_NE(rejected, 0u);
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      AddUninstallEntry("driver" + std::to_string(i), c.entries[i].first, c.entries[i].second);
    }
    const RunResult run = deployment.Run();
    // The five vendor "missing" lines come first and are skipped.
    const std::vector<LogLine> after(run.lines.begin() + VendorPackagesMissing().size(),
                                     run.lines.end());
    std::vector<LogLine> expected = c.expected;
    // An install attempt ends the run with msiexec's code. Otherwise the run goes on: the other
    // drivers are missing, and the unstaged tool package ends it with 2.
    if (c.expected.back() == install) {
      expected.push_back(Error("Install USB driver package fails, last error: " +
                               std::to_string(rejected) + "."));
    } else {
      expected.push_back(PackageMissing("Phone R USB Driver"));
      expected.push_back(PackageMissing("Phone Velto USB Driver"));
      expected.push_back(kToolInstalling);
      expected.push_back(Error("VAQ installer package doesn't exist"));
      expected.push_back(Error("Install VAQ package fails, last error: 2."));
    }
    EXPECT_EQ(after, expected);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      // The seeded entries are removed so that the next case starts without them.
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, (uninstall + "\\driver" + std::to_string(i)).c_str());
    }
  }
}

std::vector<std::string> AttributeLines(const RunResult& run) {
  std::vector<std::string> lines;
  for (const LogLine& line : run.lines) {
    // "Remove attribute of file: " is 26 characters long, so substr(26) keeps only the file name.
    if (line.text.rfind("Remove attribute of file: ", 0) == 0) {
      EXPECT_EQ(line.level, LOG_INFO);
      lines.push_back(line.text.substr(26));
    }
  }
  return lines;
}

TEST(Scenario, DriverSetupFilesLoseTheirAttributesBeforeEachDriverPackage) {
  CreateUsbFlagsKey();
  const std::string inf = "C:\\windows\\inf\\";
  // Only the oem*.inf files and their .pnf companions are touched; other.* stays as it is.
  // oem1.inf is also made read-only and hidden.
  for (const char* file : {"oem1.inf", "oem1.pnf", "oem2.inf", "other.inf", "other.pnf"}) {
    ASSERT_TRUE(test::WriteFileText(inf + file, "; test file\r\n"));
  }
  SetFileAttributesA((inf + "oem1.inf").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  Deployment deployment("oem-inf");
  // Two drivers are staged, so each oem file is handled twice.
  deployment.AddDriver(0);
  deployment.AddDriver(2);
  deployment.AddToolPackage();

  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<std::string> names = AttributeLines(run);
  std::sort(names.begin(), names.end());
  // Once per driver package installed; oem2 has no ".pnf" companion.
  EXPECT_EQ(names, (std::vector<std::string>{"oem1.inf", "oem1.inf", "oem1.pnf", "oem1.pnf",
                                             "oem2.inf", "oem2.inf"}));
  const DWORD attributes = GetFileAttributesA((inf + "oem1.inf").c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);

  // Both drivers are registered now, so no driver package runs and no attribute is cleared.
  const RunResult again = deployment.Run();  // every driver present now
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_TRUE(AttributeLines(again).empty());
}

// --- The handset tool's package ------------------------------------------

TEST(Scenario, ToolPackageIsInstalledOnEveryRun) {
  CreateUsbFlagsKey();
  Deployment deployment("tool");
  deployment.AddToolPackage();
  // The tool's package has no detection step, so both runs install it and end with the USB step.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult result = deployment.Run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_THAT(result.lines, ElementsAreArray(Concat<LogLine>({
                                  VendorPackagesMissing(),
                                  DriverPackagesMissing(),
                                  {kToolInstalling, kUsbStep},
                              })));
    EXPECT_TRUE(HasUninstallName("QEVZU"));
    // Registered where setup.exe looks, which for the i686 program is not
    // where 64-bit programs look.
    EXPECT_THAT(UninstallDisplayNamesInTheOtherView(), Not(Contains("QEVZU")));
  }
}

TEST(Scenario, MsiexecPlantedBesideSetupOrInTheCurrentFolderIsNotStarted) {
  CreateUsbFlagsKey();
  Deployment deployment("planted");
  deployment.AddToolPackage();
  // Whoever can write to setup.exe's folder or to the folder it is started
  // from must not choose the program that runs elevated as "msiexec.exe".
  const std::string current = "C:\\planted";
  // vendor_standin.exe is placed as msiexec.exe both in the folder setup.exe starts from and in
  // its own folder. A ".calls" file beside either copy would show that it was started.
  test::CreateFolders(current);
  const std::string standIn = ArtifactPath("fixtures\\vendor_standin\\vendor_standin.exe");
  for (const std::string& folder : {current, deployment.Folder()}) {
    ASSERT_TRUE(CopyFileA(standIn.c_str(), (folder + "\\msiexec.exe").c_str(), FALSE)) << folder;
  }
  // Started from C:\planted, so the current folder is one of the two planted copies.
  const RunResult run = deployment.Run(current);
  EXPECT_EQ(run.exitCode, 0u);
  for (const std::string& folder : {current, deployment.Folder()}) {
    EXPECT_EQ(test::ReadFileText(folder + "\\msiexec.exe.calls"), "") << folder;
  }
  EXPECT_TRUE(HasUninstallName("QEVZU"));  // the system's msiexec installed it
}

TEST(Scenario, LogFolderThatIsALinkGetsNoLogFile) {
  // A plain user may create folders below the common application data folder
  // and turn them into links: the elevated run must not write where such a
  // link leads. With our own logging library.
  Deployment deployment("linked-logs", false);
  // The shipped logging library, not the recording one, so the log file it writes is what is
  // checked.
  ASSERT_TRUE(CopyFileA(test::ShippedProgram("logging\\TallyxDll.dll").c_str(),
                        (deployment.Folder() + "\\TallyxDll.dll").c_str(), FALSE));
  char common[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common),
            S_OK);
  const std::string logs = std::string(common) + "\\Tallyx\\Logs";
  const std::string elsewhere = "C:\\elsewhere";
  ASSERT_TRUE(test::CreateFolders(elsewhere));
  ASSERT_TRUE(test::CreateFolders(std::string(common) + "\\Tallyx"));
  // Logs becomes a link to C:\elsewhere before the first run.
  ASSERT_TRUE(test::MakeLinuxSymlink(elsewhere, logs));
  // The viewer is created before the run so that every line reaches the mailslot.
  UniqueFileHandle viewer(CreateMailslotA("\\\\.\\mailslot\\QRVD_DEBUG", 0, 0, nullptr));
  ASSERT_TRUE(viewer.IsValid());

  const RunResult linked = deployment.Run();
  // Exit code 2 because no tool package is staged; the console stays empty because the library was
  // loaded.
  EXPECT_EQ(linked.exitCode, 2u);  // no tool package
  EXPECT_EQ(linked.console, "");
  EXPECT_EQ(GetFileAttributesA((elsewhere + "\\setup.log").c_str()), INVALID_FILE_ATTRIBUTES);
  // The first message reports the link; the rest are the run's usual lines, so logging went on to
  // the mailslot.
  std::vector<std::string> expected = {"Log file not written: '" + logs + "' is a link."};
  for (const LogLine& line : Concat<LogLine>({VendorPackagesMissing(), DriverPackagesMissing()})) {
    expected.push_back(line.text);
  }
  expected.insert(expected.end(), {"Installing 'QEVZU' version 6.2.8...",
                                   "VAQ installer package doesn't exist",
                                   "Install VAQ package fails, last error: 2."});
  std::vector<std::string> messages;
  DWORD next = 0;
  // Drains the viewer's messages in arrival order.
  while (GetMailslotInfo(viewer.Get(), nullptr, &next, nullptr, nullptr) &&
         next != MAILSLOT_NO_MESSAGE) {
    std::string message(next, '\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(viewer.Get(), &message[0], next, &read, nullptr));
    messages.push_back(message.substr(0, read));
  }
  EXPECT_EQ(messages, expected);

  // Without the link, the next run makes the folder its own and writes there.
  test::RemoveTree(logs);
  ASSERT_EQ(GetFileAttributesA(logs.c_str()), INVALID_FILE_ATTRIBUTES);
  // Without the link, the log is written in the real folder and nothing appears under
  // C:\elsewhere.
  EXPECT_EQ(deployment.Run().exitCode, 2u);
  const std::string log = test::ReadFileText(logs + "\\setup.log");
  EXPECT_NE(log.find("Install VAQ package fails, last error: 2."), std::string::npos) << log;
  EXPECT_EQ(GetFileAttributesA((elsewhere + "\\setup.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Scenario, MissingToolPackageEndsWithTwo) {
  CreateUsbFlagsKey();
  struct Case {
    const char* what;
    // A null stagedAs stages nothing. Staging the file inside Deployment or with the .msi
    // extension does not count either: only the exact name beside setup.exe is found.
    const char* stagedAs;  // null: not staged at all
  } cases[] = {{"absent", nullptr},
               {"in Deployment", "Deployment\\QEVZU_v6.2.8.ms_"},
               {"with .msi", "QEVZU_v6.2.8.msi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the logging library the lines go to standard output.
    Deployment deployment(std::string("no-tool-") + std::to_string(&c - cases), false);
    if (c.stagedAs != nullptr) deployment.AddToolPackage("QEVZU_v6.2.8.ms_", c.stagedAs);
    const RunResult run = deployment.Run();
    EXPECT_EQ(run.exitCode, 2u);
    std::string expected;
    for (const LogLine& line : Concat<LogLine>({VendorPackagesMissing(), DriverPackagesMissing()})) {
      expected += line.text + "\r\n";
    }
    // Without the library, every line goes to the console, ending in CR LF.
    expected += "Installing 'QEVZU' version 6.2.8...\r\n"
                "VAQ installer package doesn't exist\r\n"
                "Install VAQ package fails, last error: 2.\r\n";
    EXPECT_EQ(run.console, expected);
    // The run ends before the USB step, so the key stays empty.
    EXPECT_TRUE(UsbFlagsValues().empty());
  }
}

TEST(Scenario, RejectedToolPackageEndsWithTheInstallersCode) {
  CreateUsbFlagsKey();
  Deployment deployment("tool-rejected");
  deployment.AddToolPackage("QEVZU_invalid.ms_");
  // msiexec's rejection code is measured first and is expected back as setup's exit code.
  const DWORD rejected = MsiexecInstallResult(deployment.Folder() + "\\QEVZU_v6.2.8.ms_");
  ASSERT_NE(rejected, 0u);
  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, rejected);
  ASSERT_GE(run.lines.size(), 2u);
  // The install line is the second-to-last line and the failure line the last.
  EXPECT_EQ(run.lines[run.lines.size() - 2], kToolInstalling);
  EXPECT_EQ(run.lines.back(),
            Error("Install VAQ package fails, last error: " + std::to_string(rejected) + "."));
  EXPECT_FALSE(HasUninstallName("QEVZU"));
}

// --- Where the deployment folder lies -----------------------------------

// Everything that a full run installs.
const std::vector<std::string> kEverythingInstalled = {
    kDotNet,
    kVc2005,
    "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17",
    "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219",
    "Phone K USB Driver",
    "Phone R USB Driver",
    "Phone Velto USB Driver",
    "QEVZU"};

// None of it is registered.
void ExpectNothingInstalled() {
  // Every name is checked in setup's view, and the USB step wrote nothing.
  for (const std::string& name : kEverythingInstalled) EXPECT_FALSE(HasUninstallName(name)) << name;
  EXPECT_TRUE(UsbFlagsValues().empty());
}

std::string TooDeepText(size_t folderLength) {
  // folderLength + 41 is the longest package path; for example, 219 gives 260, which exceeds 259.
  return "The folder that holds setup.exe is too deep: its path is " +
         std::to_string(folderLength) + " characters long, so the paths of its packages would "
         "reach " + std::to_string(folderLength + 41) + " characters, more than the limit of "
         "259. Move the deployment folder to a shorter path, such as C:\\Deploy, and run "
         "setup.exe again.";
}

// "C:\deploy\" and a name that makes the folder `length` characters long.
std::string NameForFolderLength(size_t length, char letter) {
  // "C:\deploy\" is 10 characters, so a folder length of 219 needs a name of 209 letters.
  return std::string(length - std::string("C:\\deploy\\").size(), letter);
}

// The longest path of a run is the third driver's package, 41 characters
// longer than the folder.
TEST(Scenario, FolderTooDeepForItsPackagesEndsWith206BeforeAnyStep) {
  CreateUsbFlagsKey();
  // 219 + 41 = 260 exceeds 259, so setup ends with 206 after this single line and installs
  // nothing.
  Deployment tooDeep(NameForFolderLength(219, 'd'));
  ASSERT_EQ(tooDeep.Folder().size() + 41, 260u);
  tooDeep.AddEverything();
  const RunResult refused = tooDeep.Run();
  EXPECT_EQ(refused.exitCode, 206u);
  EXPECT_THAT(refused.lines, ElementsAreArray({Error(TooDeepText(219))}));
  ExpectNothingInstalled();

  // 218 + 41 = 259 is within the limit, so the full run succeeds with no warning.
  Deployment deepest(NameForFolderLength(218, 'd'));
  ASSERT_EQ(deepest.Folder().size() + 41, 259u);
  deepest.AddEverything();
  const RunResult run = deepest.Run();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_THAT(run.lines, Not(Contains(::testing::Field(&LogLine::level, LOG_WARNING))));
  EXPECT_THAT(UninstallDisplayNames(), IsSupersetOf(kEverythingInstalled));
  EXPECT_EQ(UsbFlagsValues().size(), 37u);
}

// From a folder of 246 characters on, the logging library's own path passes
// 259 characters and the library cannot be loaded; 249 is the deepest folder
// whose setup.exe path still fits.
TEST(Scenario, FolderTooDeepForTheLoggingLibraryIsReportedOnConsoleAndMailslot) {
  // Both lengths are past the library's limit, so the library does not load. The only line goes to
  // the console and the mailslot, and the record stays empty.
  for (size_t length : {246u, 249u}) {
    SCOPED_TRACE(length);
    Deployment deployment(NameForFolderLength(length, 'e'));
    deployment.AddToolPackage();
    // The mailslot is created before the run so that it receives the line.
    const DebugMailslot mailslot;
    const RunResult run = deployment.Run();
    EXPECT_EQ(run.exitCode, 206u);
    EXPECT_TRUE(run.lines.empty());  // nothing reached the library
    EXPECT_EQ(run.console, TooDeepText(length) + "\r\n");
    EXPECT_EQ(mailslot.Messages(), std::vector<std::string>{TooDeepText(length)});
    EXPECT_FALSE(HasUninstallName("QEVZU"));
  }
}

// "Жx" in UTF-8, the code page of this program and of setup.exe.
const char kCyrillicFolder[] = "\xd0\x96x";

bool SystemCodePageHasCyrillic() {
  // Converts one Cyrillic letter to the system ANSI code page; usedDefault means the code page had
  // no such character.
  BOOL usedDefault = FALSE;
  char converted[8] = {};
  return WideCharToMultiByte(SystemAnsiCodePage(), 0, L"\u0416", 1, converted, sizeof(converted),
                             nullptr, &usedDefault) > 0 &&
         !usedDefault;
}

TEST(Scenario, FolderNameOutsideTheAnsiCodePageWorksWithTheUtf8CodePage) {
  // With its UTF-8 manifest, setup.exe opens every package under the Cyrillic folder, and the
  // library loads.
  CreateUsbFlagsKey();
  Deployment deployment(kCyrillicFolder);
  deployment.AddEverything();
  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  // Every package was found and the logging library was loaded.
  EXPECT_THAT(run.lines, Not(Contains(::testing::Field(&LogLine::level, LOG_WARNING))));
  EXPECT_EQ(run.console, "");
  EXPECT_THAT(UninstallDisplayNames(), IsSupersetOf(kEverythingInstalled));
  EXPECT_EQ(UsbFlagsValues().size(), 37u);
}

TEST(Scenario, FolderNameOutsideTheAnsiCodePageEndsWith1113WithoutUtf8) {
  // The 1113 path can be reached only when the system code page lacks the letter.
  if (SystemCodePageHasCyrillic()) GTEST_SKIP() << "the system code page has Cyrillic letters";
  CreateUsbFlagsKey();
  Deployment deployment(kCyrillicFolder);
  deployment.AddEverything();
  // Removes the UTF-8 setting and then sets Windows 7, so setup.exe runs in the system's ANSI code
  // page.
  ASSERT_TRUE(deployment.IgnoreUtf8CodePage());
  SetWindowsVersion("win7");
  const DebugMailslot mailslot;
  const RunResult run = deployment.Run();
  // The message names the code page number, and the same single line goes to the console and the
  // mailslot.
  EXPECT_EQ(run.exitCode, 1113u);
  const std::string line =
      "The name of the folder that holds setup.exe has characters that the system code page (" +
      std::to_string(SystemAnsiCodePage()) +
      ") cannot represent, so its packages cannot be opened. Move the deployment folder to a path "
      "of plain letters and digits, such as C:\\Deploy, and run setup.exe again.";
  // The logging library beside it cannot be loaded through the 8-bit path.
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.console, line + "\r\n");
  EXPECT_EQ(mailslot.Messages(), std::vector<std::string>{line});
  ExpectNothingInstalled();
}

// --- USB serial numbers ---------------------------------------------------

void SetUsbFlagsNumber(const std::string& name, DWORD number) {
  // Stores `number` as a REG_DWORD under UsbFlags, in place of whatever the value was.
  test::SeedRegistry(HKEY_LOCAL_MACHINE,
                     {test::SeedBytes("SYSTEM\\CurrentControlSet\\Control\\UsbFlags", name.c_str(),
                                      REG_DWORD, test::DwordBytes(number))});
}

TEST(Scenario, UsbSerialNumbersAreIgnoredAfterASuccessfulRun) {
  CreateUsbFlagsKey();
  Deployment deployment("usb");
  deployment.AddToolPackage();
  ASSERT_EQ(deployment.Run().exitCode, 0u);
  std::map<std::string, std::string> values = UsbFlagsValues();
  ASSERT_EQ(values.size(), 37u);

  // One of the step's values stored as a number since, and another program's.
  const std::string replaced = values.begin()->first;
  SetUsbFlagsNumber(replaced, 4);
  SetUsbFlagsNumber("OtherProgramValue", 4);
  const RunResult again = deployment.Run();
  ASSERT_EQ(again.exitCode, 0u);
  // The second run rewrites the changed value and logs nothing after the USB step line.
  EXPECT_EQ(again.lines.back(), kUsbStep);  // rewriting logs nothing more
  values = UsbFlagsValues();
  // 37 values of the step plus the other program's, which is left untouched.
  EXPECT_EQ(values.size(), 38u);
  EXPECT_EQ(values["OtherProgramValue"], "4:04000000");
  values.erase("OtherProgramValue");
  for (const auto& value : values) {
    SCOPED_TRACE(value.first);
    // Each of the step's values again has a 22-character name beginning with IgnoreHWSerNum and
    // holds REG_BINARY 01.
    EXPECT_EQ(value.first.size(), 22u);
    EXPECT_EQ(value.first.rfind("IgnoreHWSerNum", 0), 0u);
    EXPECT_EQ(value.second, "3:01");  // REG_BINARY, one byte 1
  }
}

TEST(Scenario, MissingUsbFlagsKeyIsLoggedAndLeftAbsent) {
  // Without the key, each of the 37 values logs its own open failure.
  Deployment deployment("usb-absent");  // the key is not created here
  deployment.AddToolPackage();
  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  // The tail holds the USB step line and 37 failures, 38 in all; the key is not created.
  const std::vector<LogLine> tail = LinesBetween(run, kUsbStep, LogLine{0, ""});
  ASSERT_EQ(tail.size(), 38u);
  for (size_t i = 1; i < tail.size(); ++i) {
    EXPECT_EQ(tail[i], OpenFailed("SYSTEM\\CurrentControlSet\\Control\\UsbFlags"));
  }
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\UsbFlags"));
}

// --- Deployment folders made by the script: fingerprinted packages ----------

LogLine NotMatching(const Deployment& deployment, const std::string& relative) {
  // For example, for Deployment\x.exe the line reads "Package '<folder>\Deployment\x.exe' does not
  // match its fingerprint; it is not started."
  return Error("Package '" + deployment.Folder() + "\\" + relative +
               "' does not match its fingerprint; it is not started.");
}

std::vector<std::string> Texts(const std::vector<LogLine>& lines) {
  std::vector<std::string> texts;
  for (const LogLine& line : lines) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> ConsoleLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on CR LF. Text left after the last CR LF is an unterminated line and fails the check
  // below.
  for (size_t end; (end = console.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(console.substr(start, end - start));
  }
  EXPECT_EQ(start, console.size()) << "unterminated console line";
  return lines;
}

TEST(Scenario, FolderMadeByTheScriptRunsAsBefore) {
  CreateUsbFlagsKey();
  // The fingerprints match, so the run is the same as a bare-machine run, and the recording
  // library passes its check too.
  const Deployment deployment = Deployment::MadeByScript("made");
  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 0u);
  // The logging library passed its check too: these lines are its record.
  EXPECT_THAT(run.lines, ElementsAreArray(FirstRunOnABareMachine()));
  EXPECT_EQ(run.console, "");
  for (Vendor vendor : kAllVendors) {
    EXPECT_EQ(deployment.CallsOf(vendor).size(), 1u) << PackageOf(vendor).file;
  }
  ExpectDriversToolAndUsbFlagsInstalled();
}

TEST(Scenario, ChangedVendorPackageEndsWith577AndNeverRuns) {
  CreateUsbFlagsKey();
  const Deployment deployment = Deployment::MadeByScript("vendor-changed");
  // One byte is appended to vendor_standin.exe placed under the 2005 package's name, so the file
  // still runs but no longer matches.
  const std::string changed = std::string("Deployment\\") + PackageOf(Vendor::Vc2005).file;
  // The stand-in with one byte more: a working program that leaves its mark
  // (the calls file beside it) when started.
  deployment.ReplaceFile(changed, ArtifactPath("fixtures\\vendor_standin\\vendor_standin.exe"),
                         "!");

  const RunResult run = deployment.Run();
  // The mismatch ends the run with 577. The SP1 package before it ran once, the 2008 package after
  // it did not, and the USB step never ran.
  EXPECT_EQ(run.exitCode, 577u);
  const LogLine installing = Installing(kVc2005, "8.0.59193");
  EXPECT_THAT(LinesBetween(run, installing, LogLine{0, ""}),
              ElementsAre(installing, NotMatching(deployment, changed),
                          Error("Install VC2005 v8.0.59193 redistributable package fails, last "
                                "error: 577.")));
  EXPECT_TRUE(deployment.CallsOf(Vendor::Vc2005).empty()) << "the changed package ran";
  EXPECT_EQ(deployment.CallsOf(Vendor::Vc2005Sp1).size(), 1u);
  EXPECT_TRUE(deployment.CallsOf(Vendor::Vc2008).empty());
  EXPECT_TRUE(UsbFlagsValues().empty());

  // Started directly, the replacement does run.
  EXPECT_EQ(test::RunChild("\"" + deployment.Folder() + "\\" + changed + "\"").exitCode, 0u);
  EXPECT_EQ(deployment.CallsOf(Vendor::Vc2005).size(), 1u);
}

TEST(Scenario, ChangedDriverPackageEndsWith577AndIsNotInstalled) {
  CreateUsbFlagsKey();
  const Deployment deployment = Deployment::MadeByScript("driver-changed");
  const std::string changed = std::string("Driver\\") + kDrivers[1].file;
  // Impostor.msi registers under its own name, so an install of it would show up in the uninstall
  // list.
  deployment.ReplaceFile(changed, MsiPath("Impostor.msi"));

  const RunResult run = deployment.Run();
  EXPECT_EQ(run.exitCode, 577u);
  const LogLine installing = Installing(kDrivers[1].name, kDrivers[1].version);
  EXPECT_THAT(LinesBetween(run, installing, LogLine{0, ""}),
              ElementsAre(installing, NotMatching(deployment, changed),
                          Error("Install USB driver package fails, last error: 577.")));
  EXPECT_TRUE(HasUninstallName(kDrivers[0].name));
  EXPECT_FALSE(HasUninstallName("Impostor")) << "the changed package was installed";
  EXPECT_FALSE(HasUninstallName(kDrivers[1].name));
  EXPECT_FALSE(HasUninstallName("QEVZU"));

  // Given to msiexec directly, the replacement installs.
  EXPECT_EQ(MsiexecInstallResult(deployment.Folder() + "\\" + changed), 0u);
  EXPECT_TRUE(HasUninstallName("Impostor"));
}

TEST(Scenario, ChangedOrAddedLoggingLibraryIsNotLoaded) {
  CreateUsbFlagsKey();
  // One mailslot serves both cases; Messages drains it after each run, so each case sees only its
  // own messages.
  DebugMailslot mailslot;
  const std::string library = ArtifactPath("fixtures\\test_logging_dll\\TallyxDll.dll");
  // The recording library, which would write every line to the record file
  // if it were loaded. The second run finds everything installed by the first.
  const std::vector<LogLine> secondRun = RunOnAMachineWithEverything();
  const struct {
    const char* what;
    bool madeWithLibrary;
    const char* appended;
    std::vector<LogLine> lines;
  } cases[] = {
      {"one byte more", true, "!", FirstRunOnABareMachine()},
      {"added to a folder made without it", false, "", secondRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.madeWithLibrary ? "library-changed" : "library-added";
    const Deployment deployment = Deployment::MadeByScript(name, c.madeWithLibrary);
    // The first case appends one byte to the script's library; the second adds a library to a
    // folder whose fingerprints list none.
    deployment.ReplaceFile("TallyxDll.dll", library, c.appended);

    const RunResult run = deployment.Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.lines.empty()) << "the library was loaded";
    // The first console and mailslot line reports the rejected library, followed by the run's
    // usual lines in order.
    std::vector<std::string> expected = {
        "Logging library '" + deployment.Folder() +
        "\\TallyxDll.dll' does not match its fingerprint; it is not loaded, lines go to the "
        "console and the mailslot."};
    for (const std::string& text : Texts(c.lines)) expected.push_back(text);
    EXPECT_THAT(ConsoleLines(run.console), ElementsAreArray(expected));
    EXPECT_THAT(mailslot.Messages(), ElementsAreArray(expected));
  }
}

TEST(Scenario, RunningPackageCannotBeOverwrittenOrRenamed) {
  CreateUsbFlagsKey();
  // With the ordinary setup.exe, which checks nothing, the same attempts
  // succeed: it is setup's hold that stops them, not the running program.
  const struct {
    const char* what;
    bool fingerprinted;
    // With the script's setup.exe, the run holds the running package so that it can be neither
    // opened for writing nor renamed; with the ordinary setup.exe, the rename succeeds.
    DWORD expected;
  } cases[] = {
      {"without fingerprints", false, ERROR_SUCCESS},
      {"made by the script", true, ERROR_SHARING_VIOLATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.fingerprinted ? "locked" : "unlocked";
    // Both branches stage the 2008 package to sleep 4 s, so that it is still running while the
    // attempts are made.
    Deployment deployment = c.fingerprinted ? Deployment::MadeByScript(name) : Deployment(name);
    const Vendor vendor = Vendor::Vc2008;
    const std::string package = deployment.Folder() + "\\Deployment\\" + PackageOf(vendor).file;
    if (c.fingerprinted) {
      // The stand-in's settings lie beside it and carry no fingerprint.
      ASSERT_TRUE(test::WriteFileText(package + ".standin", "[standin]\r\nSleepMs=4000\r\n"));
    } else {
      StandIn slow;
      slow.sleepMs = 4000;
      slow.registers = false;  // so that the next case installs it again
      deployment.AddVendor(vendor, slow);
      deployment.AddToolPackage();
    }

    DWORD overwrite = 0, rename = 0;
    const RunResult run = deployment.RunWhile([&] {
      // Waits up to 1200 × 50 ms = 60 s for the calls file. A failing ASSERT here ends only this
      // lambda; the run itself goes on to its end.
      for (int i = 0; i < 1200 && deployment.CallsOf(vendor).empty(); ++i) Sleep(50);
      ASSERT_EQ(deployment.CallsOf(vendor).size(), 1u) << "the package did not start";
      // From this process while the package runs: open it for writing,
      // sharing everything, and rename it.
      UniqueFileHandle writer(CreateFileA(package.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
      // The handle is closed before the rename, so this process's own handle does not block the
      // rename.
      overwrite = writer.IsValid() ? ERROR_SUCCESS : GetLastError();
      writer.Close();
      rename = MoveFileA(package.c_str(), (package + ".renamed").c_str()) ? ERROR_SUCCESS
                                                                          : GetLastError();
      // A successful rename is undone so that setup finds the package again under its name.
      if (rename == ERROR_SUCCESS) MoveFileA((package + ".renamed").c_str(), package.c_str());
    });
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(rename, c.expected);
    if (c.fingerprinted) {
      EXPECT_EQ(overwrite, c.expected);  // without, the running program may still refuse it
    }
    // Released when the run is over.
    EXPECT_TRUE(MoveFileA(package.c_str(), (package + ".renamed").c_str())) << GetLastError();
  }
}

// --- One run at a time ---------------------------------------------------

TEST(Scenario, ASecondRunWhileOneIsRunningEndsAtOnceWith1618) {
  CreateUsbFlagsKey();
  Deployment deployment("two-runs");
  deployment.AddToolPackage();
  // The first run stays in the last run-time package until released.
  const std::string release = deployment.Folder() + "\\release";
  StandIn held;
  held.waitForFile = release;
  deployment.AddVendor(Vendor::Vc2010, held);

  StartedRun first = deployment.Start("first");
  // Waits up to 60 s for the first run to start the 2010 package.
  for (int i = 0; i < 1200 && deployment.CallsOf(Vendor::Vc2010).empty(); ++i) Sleep(50);
  ASSERT_EQ(deployment.CallsOf(Vendor::Vc2010).size(), 1u) << "the first run did not get there";

  const RunResult second = deployment.Run();
  // The second run ends at once with 1618 and logs only that line.
  EXPECT_EQ(second.exitCode, 1618u);
  EXPECT_THAT(second.lines,
              ElementsAreArray({Error("Another setup is already running, last error: 1618.")}));

  // Writing the file releases the held package, and Finish waits for the first run.
  ASSERT_TRUE(test::WriteFileText(release, ""));
  const RunResult firstResult = first.Finish();
  EXPECT_EQ(firstResult.exitCode, 0u);
  std::vector<LogLine> vendors = VendorPackagesMissing();
  // In the first run only the 2010 package was present, so its install line replaces the last
  // "missing" warning.
  vendors.back() =
      Installing("Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219");
  EXPECT_THAT(firstResult.lines, ElementsAreArray(Concat<LogLine>({
                                     vendors,
                                     DriverPackagesMissing(),
                                     {kToolInstalling, kUsbStep},
                                 })));
  EXPECT_EQ(deployment.CallsOf(Vendor::Vc2010).size(), 1u);

  // The lock went with the first run.
  EXPECT_EQ(deployment.Run().exitCode, 0u);
}

}  // namespace
}  // namespace e2e
