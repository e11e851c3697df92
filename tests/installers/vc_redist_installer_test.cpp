/*
 * Checks the runtime installers CVc80RedistInstaller and its derived class CVc90RedistInstaller. A
 * kind from 1 to 4 picks the package under "Deployment", the name, the version and the arguments
 * listed in kKinds. NeedsInstall warns and answers 0 when the package is missing, and otherwise
 * answers 0 only when one uninstall entry carries the exact name and version. Install logs
 * progress, and for kinds 1 and 2 it first deletes the matching product keys that lack a source
 * list under HKEY_CLASSES_ROOT "Installer\Products". It then runs the package in its folder and
 * returns its exit code, turning 1638 and 5100 into 0.
 */
#include "installers/vc_redist_installer.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
const std::string kProducts = "Installer\\Products";
const std::string kName2005 = "Microsoft Visual C++ 2005 Redistributable";
const std::string kName2008 = "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17";
// The 2010 name has two blanks after "2010"; an entry with one blank does not match.
const std::string kName2010 = "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219";

// One row per kind, indexed by kind - 1; `package` is relative to the program's folder, and
// `arguments` is what the package is started with.
struct Kind {
  DWORD kind;
  const char* package;  // below the program's folder
  std::string name;
  const char* version;
  const char* arguments;
};

// Kinds 1 and 2 share the 2005 name but differ in package and version, so each needs its own
// uninstall entry.
const Kind kKinds[] = {
    {1, "Deployment\\vcredist_x86_v8_0_61001.exe", kName2005, "8.0.61001", "/q"},
    {2, "Deployment\\vcredist_x86.exe", kName2005, "8.0.59193", "/q"},
    {3, "Deployment\\vc90redist_x86.exe", kName2008, "9.0.30729", "/qb"},
    {4, "Deployment\\vcredist_x86_v10_0_40219.exe", kName2010, "10.0.40219", "/passive"},
};

struct ReleaseInstaller {
  // The installers are released through their own Release rather than deleted, so the smart
  // pointer calls it.
  void operator()(IInstaller* installer) const { installer->Release(); }
};
using InstallerPtr = std::unique_ptr<IInstaller, ReleaseInstaller>;

// The class the sequence uses for the kind.
InstallerPtr MakeInstaller(DWORD kind) {
  // Kinds 3 and 4 take CVc90RedistInstaller; kinds 1 and 2 take CVc80RedistInstaller.
  if (kind >= 3) return InstallerPtr(new CVc90RedistInstaller(kind));
  return InstallerPtr(new CVc80RedistInstaller(kind));
}

std::vector<RegistrySeed> Entry(const std::string& key, const std::string& name,
                                const std::string& version) {
  // Both values go into the same entry key, because a name and a version split over two keys do
  // not match.
  return {test::SeedText(kUninstall + "\\" + key, "DisplayName", name),
          test::SeedText(kUninstall + "\\" + key, "DisplayVersion", version)};
}

std::vector<RegistrySeed> Join(std::vector<std::vector<RegistrySeed>> parts) {
  // The list key leads so that a case with no entries still opens an empty list without a logged
  // error.
  std::vector<RegistrySeed> all = {test::SeedKey(kUninstall)};
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<LogLine> InstalledLines(const std::string& name) {
  // An installed kind logs both lines: first the bare name, then the quoted one.
  return {Info(name + " is already installed."), Info("'" + name + "' is already installed.")};
}

TEST(VcRedistInstaller, NamesByKind) {
  const struct {
    DWORD kind;
    std::string name;
  } cases[] = {{0, ""}, {1, kName2005}, {2, kName2005}, {3, kName2008}, {4, kName2010}, {5, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(CVc80RedistInstaller(c.kind).GetName(), c.name);
    EXPECT_EQ(CVc90RedistInstaller(c.kind).GetName(), c.name);
  }
  // The 2010 name keeps its two blanks.
  EXPECT_THAT(CVc90RedistInstaller(4).GetName(), ::testing::HasSubstr("2010  x86"));
}

// A kind counts as installed only on an exact name and version in one entry. A longer build, an
// older build, another name, another letter case or values split over two entries all leave the
// kind to be installed.
TEST(VcRedistInstaller, NeedsInstallWhenTheExactBuildIsNotRegistered) {
  const struct {
    const char* what;
    std::vector<RegistrySeed> seeds;
    int expected[4];  // kinds 1 to 4
  } cases[] = {
      {"nothing registered", Join({}), {1, 1, 1, 1}},
      {"both 2005 builds",
       Join({Entry("a", kName2005, "8.0.61001"), Entry("b", kName2005, "8.0.59193")}),
       {0, 0, 1, 1}},
      {"only 8.0.59193", Join({Entry("a", kName2005, "8.0.59193")}), {1, 0, 1, 1}},
      {"every kind", Join({Entry("a", kName2005, "8.0.61001"), Entry("b", kName2005, "8.0.59193"),
                           Entry("c", kName2008, "9.0.30729"), Entry("d", kName2010, "10.0.40219")}),
       {0, 0, 0, 0}},
      {"a longer build number", Join({Entry("a", kName2005, "8.0.61001.1")}), {1, 1, 1, 1}},
      {"an older build", Join({Entry("a", kName2008, "9.0.21022")}), {1, 1, 1, 1}},
      {"the build under another name",
       Join({Entry("a", "Microsoft Visual C++ 2005 Redistributable (x64)", "8.0.61001")}),
       {1, 1, 1, 1}},
      {"another letter case", Join({Entry("a", "microsoft visual c++ 2005 redistributable", "8.0.61001")}),
       {1, 1, 1, 1}},
      {"one blank after 2010",
       Join({Entry("a", "Microsoft Visual C++ 2010 x86 Redistributable - 10.0.40219", "10.0.40219")}),
       {1, 1, 1, 1}},
      {"name and version in two entries",
       Join({{test::SeedText(kUninstall + "\\a", "DisplayName", kName2005)},
             {test::SeedText(kUninstall + "\\b", "DisplayName", "other"),
              test::SeedText(kUninstall + "\\b", "DisplayVersion", "8.0.61001")}}),
       {1, 1, 1, 1}},
  };
  test::StagedPackages staged;
  // All four packages stay staged for every case, so only the registry decides the answer.
  for (const Kind& kind : kKinds) staged.AddFile(kind.package);
  for (const auto& c : cases) {
    // A fresh redirected root per case; its seeds serve all four kinds.
    test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
    test::SeedRegistry(HKEY_LOCAL_MACHINE, c.seeds);
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind.kind));
      test::LogCapture log;
      const int answer = MakeInstaller(kind.kind)->NeedsInstall();
      EXPECT_EQ(answer, c.expected[kind.kind - 1]);
      // An answer of 0 brings the two installed lines; an answer of 1 logs nothing.
      EXPECT_EQ(log.Lines(), answer ? std::vector<LogLine>{} : InstalledLines(kind.name));
    }
  }
}

// CVc90RedistInstaller takes NeedsInstall and GetName from its base.
TEST(VcRedistInstaller, TheDerivedClassAnswersLikeTheBaseOfTheSameKind) {
  test::StagedPackages staged;
  for (const Kind& kind : kKinds) staged.AddFile(kind.package);
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  test::SeedRegistry(HKEY_LOCAL_MACHINE,
                     Join({Entry("a", kName2005, "8.0.59193"), Entry("c", kName2008, "9.0.30729")}));
  // Kinds 0 and 5 are included, so the behaviour outside the table is compared too.
  for (DWORD kind = 0; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    test::LogCapture baseLog;
    CVc80RedistInstaller base(kind);
    const int baseAnswer = base.NeedsInstall();
    const std::vector<LogLine> baseLines = baseLog.Lines();
    // The same capture is emptied and reused, so the derived object's lines are compared with the
    // base's.
    baseLog.Clear();
    CVc90RedistInstaller derived(kind);
    EXPECT_EQ(derived.NeedsInstall(), baseAnswer);
    EXPECT_EQ(baseLog.Lines(), baseLines);
    EXPECT_EQ(derived.GetName(), base.GetName());
  }
}

TEST(VcRedistInstaller, MissingPackageIsReportedWithoutLookingAtTheRegistry) {
  // The uninstall key is missing too: reading it would log a line.
  test::RedirectedRoot machine(HKEY_LOCAL_MACHINE);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    // A fresh StagedPackages with nothing added, so no package exists for any kind.
    test::StagedPackages staged;
    test::LogCapture log;
    // 0 here means the package is missing, not that the runtime is installed.
    EXPECT_EQ(MakeInstaller(kind.kind)->NeedsInstall(), 0);
    EXPECT_EQ(log.Lines(),
              std::vector<LogLine>{Warning("'" + kind.name + "' installation package does not exist.")});
  }
}

TEST(VcRedistInstaller, KindOutsideOneToFourHasNoPackage) {
  test::StagedPackages staged;
  for (const Kind& kind : kKinds) staged.AddFile(kind.package);
  for (DWORD kind : {0u, 5u}) {
    SCOPED_TRACE(kind);
    test::LogCapture log;
    // Even with all four packages staged, kinds 0 and 5 warn with an empty name and answer 0.
    EXPECT_EQ(CVc80RedistInstaller(kind).NeedsInstall(), 0);
    EXPECT_EQ(log.Lines(), std::vector<LogLine>{Warning("'' installation package does not exist.")});
  }
}

TEST(VcRedistInstaller, InstallRunsThePackageInItsFolderWithTheKindsArguments) {
  // An empty Products key lets the 2005 cleanup find nothing and log nothing.
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
  test::SeedRegistry(HKEY_CLASSES_ROOT, {test::SeedKey(kProducts)});
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    test::StagedPackages staged;
    staged.AddStandIn(kind.package);
    test::LogCapture log;
    EXPECT_EQ(MakeInstaller(kind.kind)->Install(), 0);
    EXPECT_EQ(log.Lines(), std::vector<LogLine>{Info("Installing '" + kind.name + "' version " +
                                                     kind.version + "...")});
    // The package is started by its quoted path with the kind's arguments. Its folder,
    // "Deployment", is the working folder, unlike the msiexec starts.
    EXPECT_EQ(staged.CallsOf(kind.package),
              (std::vector<std::string>{
                  "cmdline=\"" + staged.Path(kind.package) + "\" " + kind.arguments,
                  "cwd=" + staged.Path("Deployment")}));
  }
}

TEST(VcRedistInstaller, InstallReturnsThePackagesExitCode) {
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
  test::SeedRegistry(HKEY_CLASSES_ROOT, {test::SeedKey(kProducts)});
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    test::StagedPackages staged;
    staged.AddStandIn(kind.package, 3010);
    test::LogCapture log;
    EXPECT_EQ(MakeInstaller(kind.kind)->Install(), 3010);
  }
}

// A run time that Windows Update has patched past our build is present: the
// older package refuses with 1638, or the 2010 one with 5100.
TEST(VcRedistInstaller, ANewerBuildReportedByThePackageCountsAsInstalled) {
  // Both 1638 and 5100 count as present for every kind. Other codes, such as 1603, 3010 and 1641,
  // are returned as they are.
  const struct {
    DWORD exitCode;
    bool present;
  } codes[] = {{1638, true}, {5100, true}, {1603, false}, {3010, false}, {1641, false}};
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
  test::SeedRegistry(HKEY_CLASSES_ROOT, {test::SeedKey(kProducts)});
  for (const Kind& kind : kKinds) {
    for (const auto& c : codes) {
      SCOPED_TRACE("kind " + std::to_string(kind.kind) + ", exit code " +
                   std::to_string(c.exitCode));
      test::StagedPackages staged;
      staged.AddStandIn(kind.package, c.exitCode);
      test::LogCapture log;
      EXPECT_EQ(MakeInstaller(kind.kind)->Install(), c.present ? 0 : static_cast<int>(c.exitCode));
      std::vector<LogLine> expected = {
          Info("Installing '" + kind.name + "' version " + kind.version + "...")};
      if (c.present) {
        // A present runtime adds a second info line that names the exit code.
        expected.push_back(Info("'" + kind.name + "' is present in a newer build (package exit code " +
                                std::to_string(c.exitCode) + ")."));
      }
      EXPECT_EQ(log.Lines(), expected);
    }
  }
}

TEST(VcRedistInstaller, InstallReportsAPackageThatCannotStart) {
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
  test::SeedRegistry(HKEY_CLASSES_ROOT, {test::SeedKey(kProducts)});
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    test::StagedPackages staged;
    // A folder at the package path cannot be started, so ERROR_ACCESS_DENIED is returned and
    // logged with "Launch", not the driver installer's "Install".
    staged.AddFolder(kind.package);
    test::LogCapture log;
    EXPECT_EQ(MakeInstaller(kind.kind)->Install(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(log.Lines(),
              (std::vector<LogLine>{
                  Info("Installing '" + kind.name + "' version " + kind.version + "..."),
                  Error("Launch '" + kind.name + "' fails, last error: ERROR_ACCESS_DENIED.")}));
  }
}

// Product keys under HKEY_CLASSES_ROOT "Installer\Products".
std::vector<RegistrySeed> ProductKeys() {
  // Seeds a product key holding only its ProductName.
  const auto product = [](const std::string& key, const std::string& name) {
    return test::SeedText(kProducts + "\\" + key, "ProductName", name);
  };
  // A and E carry the 2005 name and no SourceList, and A also has a feature subkey; B has a
  // SourceList; C, D, F and G differ in name or letter case.
  return {
      product("A_orphan", kName2005),
      test::SeedText(kProducts + "\\A_orphan\\Features\\Main", "State", "1"),
      product("B_with_source", kName2005),
      test::SeedKey(kProducts + "\\B_with_source\\SourceList"),
      product("C_other", "Another product"),
      product("D_letter_case", "microsoft visual c++ 2005 redistributable"),
      product("E_orphan", kName2005),
      product("F_2008_orphan", kName2008),
      product("G_2010_orphan", kName2010),
  };
}

TEST(VcRedistInstaller, The2005InstallersDeleteOrphanedProductKeysFirst) {
  for (DWORD kind : {1u, 2u}) {
    SCOPED_TRACE(kind);
    test::StagedPackages staged;
    staged.AddStandIn(kKinds[kind - 1].package);
    test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
    test::SeedRegistry(HKEY_CLASSES_ROOT, ProductKeys());
    test::LogCapture log;
    EXPECT_EQ(CVc80RedistInstaller(kind).Install(), 0);
    EXPECT_EQ(log.Lines().size(), 1u);  // the progress line only
    // Only the keys with the exact 2005 name and no SourceList are deleted, A together with its
    // feature subkey. Keys of other names stay, even the 2008 and 2010 ones without a source list.
    EXPECT_FALSE(test::KeyExists(HKEY_CLASSES_ROOT, kProducts + "\\A_orphan"));
    EXPECT_FALSE(test::KeyExists(HKEY_CLASSES_ROOT, kProducts + "\\E_orphan"));
    // B's surviving SourceList shows that a product with a source list is kept.
    EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, kProducts + "\\B_with_source\\SourceList"));
    for (const char* kept : {"C_other", "D_letter_case", "F_2008_orphan", "G_2010_orphan"}) {
      EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, kProducts + "\\" + kept)) << kept;
    }
  }
}

TEST(VcRedistInstaller, The2008And2010InstallersDeleteNoProductKey) {
  for (DWORD kind : {3u, 4u}) {
    SCOPED_TRACE(kind);
    test::StagedPackages staged;
    staged.AddStandIn(kKinds[kind - 1].package);
    test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
    test::SeedRegistry(HKEY_CLASSES_ROOT, ProductKeys());
    test::LogCapture log;
    EXPECT_EQ(CVc90RedistInstaller(kind).Install(), 0);
    // Every seeded path still exists, including the feature and source list subkeys.
    for (const RegistrySeed& seed : ProductKeys()) {
      EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, seed.keyPath)) << seed.keyPath;
    }
  }
}

TEST(VcRedistInstaller, AnUnreadableProductListDoesNotStopTheInstall) {
  test::StagedPackages staged;
  staged.AddStandIn(kKinds[0].package);
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);  // no "Installer\Products"
  test::LogCapture log;
  EXPECT_EQ(CVc80RedistInstaller(1).Install(), 0);
  // The failed open of the product list is logged before the progress line, and the install still
  // goes on.
  EXPECT_EQ(log.Lines(),
            (std::vector<LogLine>{
                Error("Open registry 'Installer\\Products' fails, last error: ERROR_FILE_NOT_FOUND."),
                Info("Installing '" + kName2005 + "' version 8.0.61001...")}));
  // Two recorded lines, the command line and the folder, mean the package was started once.
  EXPECT_EQ(staged.CallsOf(kKinds[0].package).size(), 2u);
}

}  // namespace
