/*
 * Decides whether the .NET Framework 2.0 package must run, and runs it quietly. NeedsInstall
 * answers 0 on Windows 6.0 and 6.1, then when the package file is missing, and only after both
 * asks IsInstalled. IsInstalled reads the NDP setup key's Install flag on 6.2 and later; otherwise
 * it searches the installed-programs list for a service pack or for a framework entry whose
 * version text is not below version_. Install passes the package to RunVendorPackage, which checks
 * it, runs it and waits for it.
 */
#include "installers/dotnet20_installer.h"

#include <windows.h>
#include <shlwapi.h>

#include "diag/logger.h"
#include "installers/package_run.h"
#include "installers/uninstall_entries.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/versions.h"

namespace {

const char kServicePack2Name[] = "Microsoft .NET Framework 2.0 Service Pack 2";
const char kServicePack1Name[] = "Microsoft .NET Framework 2.0 Service Pack 1";
const char kNdpKeyPath[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
const char kNdpVersionKeyName[] = "v2.0.50727";

// Windows 6.0 and 6.1 come with the framework.
bool IsWindowsWithFramework() {
  return IsWindowsVersionAtLeast(0) && !IsWindowsVersionAtLeast(2);
}

}  // namespace

CDotNet20Installer::CDotNet20Installer()
    : packagePath_(GetModuleDirectory("Deployment\\dotnetfx.exe")),
      name_("Microsoft .NET Framework 2.0"),
      version_("2.0.50727") {}

CDotNet20Installer::~CDotNet20Installer() = default;

// The class is final, so deleting through this static type runs the right destructor even though
// IInstaller's destructor is not virtual.
void CDotNet20Installer::Release() { delete this; }

int CDotNet20Installer::NeedsInstall() {
  if (IsWindowsWithFramework()) {
    WriteLogF(LOG_INFO, "New Windows OS does not require to install '%s'.", name_.c_str());
    return 0;
  }
  // This is checked before the registry, so a missing package gets the warning even when the
  // framework is already registered.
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

std::string CDotNet20Installer::GetName() { return name_; }

int CDotNet20Installer::Install() {
  // No working folder: the package starts in setup's current folder.
  return RunVendorPackage(name_, version_, packagePath_, "/q", std::string());
}

bool CDotNet20Installer::IsInstalled() {
  if (IsWindowsVersionAtLeast(2)) return HasNdpInstallFlag();
  return HasUninstallEntry({{"DisplayName", kServicePack2Name}}) ||
         HasUninstallEntry({{"DisplayName", kServicePack1Name}}) ||
         HasUninstallVersionAtLeast();
}

bool CDotNet20Installer::HasUninstallVersionAtLeast() {
  RegistryLocation uninstall(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
  const ExpectedValues named = {{"DisplayName", name_}};
  std::string path;
  // Walks every entry whose DisplayName equals name_. It stops at the first entry whose version
  // qualifies, or when a find returns anything but ERROR_SUCCESS.
  for (LONG found = FindFirstSubkeyByValues(uninstall, named, path); found == ERROR_SUCCESS;
       found = FindNextSubkeyByValues(uninstall, named, path)) {
    // An entry without a readable DisplayVersion is skipped. For example, "2.0.50727.42" begins
    // with version_ and is longer, so it counts; "2.1" also counts, because '1' sorts after '0'.
    std::string installed;
    if (ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, path), "DisplayVersion",
                           installed) != ERROR_SUCCESS) {
      continue;
    }
    // Compared as plain text (unsigned bytes, a shorter text with an equal
    // beginning is smaller), not as dotted numbers.
    if (installed.compare(version_) >= 0) {
      WriteLogF(LOG_INFO, "'%s' is already installed with version: '%s'.", name_.c_str(),
                installed.c_str());
      return true;
    }
  }
  return false;
}

bool CDotNet20Installer::HasNdpInstallFlag() {
  RegistryLocation ndp(HKEY_LOCAL_MACHINE, kNdpKeyPath);
  std::string path;
  if (FindSubkeyByName(ndp, kNdpVersionKeyName, path) != ERROR_SUCCESS) return false;
  DWORD flag = 0;
  if (ReadRegistryDword(RegistryLocation(HKEY_LOCAL_MACHINE, path), "Install", flag) !=
          ERROR_SUCCESS ||
      flag != 1) {
    return false;
  }
  // Logs the literal 1, which is the only value flag can hold at this point.
  WriteLogF(LOG_INFO, "'%s' is already installed with value: '%d'.", name_.c_str(), 1);
  return true;
}
