#include "installers/vc_redist_installer.h"

#include <shlwapi.h>

#include <cstdio>
#include <new>

#include "diag/logger.h"
#include "installers/package_run.h"
#include "installers/uninstall_entries.h"
#include "sys/paths.h"
#include "sys/registry.h"

namespace {

struct RedistKind {
  const char* package;  // below the executable's folder
  const char* name;
  const char* version;
};

const RedistKind kRedistKinds[] = {
    {"Deployment\\vcredist_x86_v8_0_61001.exe", "Microsoft Visual C++ 2005 Redistributable",
     "8.0.61001"},
    {"Deployment\\vcredist_x86.exe", "Microsoft Visual C++ 2005 Redistributable", "8.0.59193"},
    {"Deployment\\vc90redist_x86.exe",
     "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729"},
    {"Deployment\\vcredist_x86_v10_0_40219.exe",
     "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219"},
};

// The table row of `kind`, or an all-empty row for a kind outside 1 to 4.
RedistKind KindRow(DWORD kind) {
  if (kind >= 1 && kind <= sizeof(kRedistKinds) / sizeof(kRedistKinds[0])) {
    return kRedistKinds[kind - 1];
  }
  return {"", "", ""};
}

const char kProductsKeyPath[] = "Installer\\Products";
const size_t kProductKeyPathChars = 300;

// Windows Update patches a run time in place, so its entry may carry a later
// build than ours; our older package then refuses to run with one of these
// codes, and the run time is there all the same.
const int kAnotherVersionInstalled = ERROR_PRODUCT_VERSION;  // 1638
const int kNewerVersionDetected = 5100;                      // the 2010 package's own code

bool MeansNewerBuildPresent(int result) {
  return result == kAnotherVersionInstalled || result == kNewerVersionDetected;
}

}  // namespace

CVc80RedistInstaller::CVc80RedistInstaller(DWORD kind)
    : kind_(kind),
      packagePath_(GetModuleDirectory(KindRow(kind).package)),
      name_(KindRow(kind).name),
      version_(KindRow(kind).version) {}

CVc80RedistInstaller::~CVc80RedistInstaller() = default;

// The class has a derived class, so `delete this` through a pointer to it
// would need a virtual destructor; the destructor and the freeing are
// spelled out instead. CVc90RedistInstaller has its own Release.
void CVc80RedistInstaller::Release() {
  this->~CVc80RedistInstaller();
  ::operator delete(static_cast<void*>(this));
}

int CVc80RedistInstaller::NeedsInstall() {
  if (!PathFileExistsA(packagePath_.c_str())) {
    WriteLogF(LOG_WARNING, "'%s' installation package does not exist.", name_.c_str());
    return 0;
  }
  if (IsInstalled()) {
    WriteLogF(LOG_INFO, "'%s' is already installed.", name_.c_str());
    return 0;
  }
  return 1;
}

std::string CVc80RedistInstaller::GetName() { return name_; }

int CVc80RedistInstaller::Install() {
  RemoveOrphanedProducts();
  return RunRedistPackage(packagePath_, "/q");
}

int CVc80RedistInstaller::RunRedistPackage(const std::string& executable,
                                           const std::string& arguments) {
  // The package starts in the folder that holds it.
  const int result =
      RunVendorPackage(name_, version_, executable, arguments, GetParentPath(executable));
  if (!MeansNewerBuildPresent(result)) return result;
  WriteLogF(LOG_INFO, "'%s' is present in a newer build (package exit code %d).", name_.c_str(),
            result);
  return 0;
}

bool CVc80RedistInstaller::IsInstalled() {
  if (!HasUninstallEntry({{"DisplayName", name_}, {"DisplayVersion", version_}})) return false;
  WriteLogF(LOG_INFO, "%s is already installed.", name_.c_str());
  return true;
}

void CVc80RedistInstaller::RemoveOrphanedProducts() {
  // All names are gathered before anything is deleted, so that deleting
  // does not shift the enumeration.
  StringList products;
  if (FindSubkeysByValues(RegistryLocation(HKEY_CLASSES_ROOT, kProductsKeyPath),
                          {{"ProductName", name_}}, products) != ERROR_SUCCESS) {
    return;
  }
  for (const std::string& product : products) {
    char path[kProductKeyPathChars] = {};
    std::snprintf(path, sizeof(path), "Installer\\Products\\%s", product.c_str());
    const RegistryLocation productKey(HKEY_CLASSES_ROOT, path);
    if (!RegistrySubkeyExists(productKey, "SourceList")) DeleteRegistryTree(productKey);
  }
}

CVc90RedistInstaller::CVc90RedistInstaller(DWORD kind) : CVc80RedistInstaller(kind) {}

CVc90RedistInstaller::~CVc90RedistInstaller() = default;

void CVc90RedistInstaller::Release() { delete this; }

int CVc90RedistInstaller::Install() {
  return RunRedistPackage(GetPackagePath(), GetKind() == 4 ? "/passive" : "/qb");
}
