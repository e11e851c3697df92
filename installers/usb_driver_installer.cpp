/*
 * Installs one USB driver's Windows Installer package through msiexec. NeedsInstall answers 0 when
 * the package is missing, or when IsDriverInstalled finds the alternative name or the display name
 * at a version not below version_. Versions are compared as dotted numbers, unlike the text
 * comparison of the framework installer. Install first clears the attributes of the OEM driver
 * setup files, then checks the package and runs it with a ten-minute limit.
 */
#include "installers/usb_driver_installer.h"

#include <windows.h>
#include <shlwapi.h>

#include "diag/error_names.h"
#include "diag/logger.h"
#include "installers/oem_inf_attributes.h"
#include "installers/package_check.h"
#include "installers/package_run.h"
#include "installers/uninstall_entries.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "sys/versions.h"

// packagePath_ is built once here: the file name joined to the "Driver" folder beside the
// executable.
CUsbDriverInstaller::CUsbDriverInstaller(const std::string& packageFile,
                                         const std::string& displayName,
                                         const std::string& alternativeDisplayName,
                                         const std::string& version, int quiet)
    : quiet_(quiet),
      packagePath_(AppendPath(GetModuleDirectory("Driver"), packageFile)),
      displayName_(displayName),
      alternativeDisplayName_(alternativeDisplayName),
      version_(version) {}

CUsbDriverInstaller::~CUsbDriverInstaller() = default;

void CUsbDriverInstaller::Release() { delete this; }

int CUsbDriverInstaller::NeedsInstall() {
  if (!PathFileExistsA(packagePath_.c_str())) {
    WriteLogF(LOG_WARNING, "'%s' installation package does not exist.", displayName_.c_str());
    return 0;
  }
  // An empty alternative name skips its lookup entirely rather than searching for an empty
  // DisplayName.
  if (!alternativeDisplayName_.empty() && IsDriverInstalled(alternativeDisplayName_)) {
    WriteLogF(LOG_INFO, "'%s' is already installed.", alternativeDisplayName_.c_str());
    return 0;
  }
  if (IsDriverInstalled(displayName_)) {
    WriteLogF(LOG_INFO, "'%s' is already installed.", displayName_.c_str());
    return 0;
  }
  return 1;
}

std::string CUsbDriverInstaller::GetName() { return displayName_; }

int CUsbDriverInstaller::Install() {
  // The attributes are cleared even if the package later fails its fingerprint check.
  ClearOemInfAttributes();
  return RunDriverPackage();
}

bool CUsbDriverInstaller::IsDriverInstalled(const std::string& name) {
  RegistryLocation uninstall(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
  std::string path;
  if (FindFirstSubkeyByValues(uninstall, {{"DisplayName", name}}, path) != ERROR_SUCCESS) {
    return false;
  }
  std::string installed;
  if (ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, path), "DisplayVersion",
                         installed) != ERROR_SUCCESS) {
    return false;
  }
  // For example, "3.10.0" against "3.8.0" compares 10 with 8, so the driver counts as installed.
  // "3.8" against "3.8.0" is a proper prefix, so it is older and the package is needed.
  if (CompareVersions(ParseVersion(installed), ParseVersion(version_)) < 0) return false;
  WriteLogF(LOG_INFO, "'%s' is already installed with version: '%s'.", name.c_str(),
            installed.c_str());
  return true;
}

int CUsbDriverInstaller::RunDriverPackage() {
  WriteLogF(LOG_INFO, "Installing '%s' version %s...", displayName_.c_str(), version_.c_str());
  UniqueFileHandle package;  // the checked file, unchanged until msiexec has ended
  const DWORD check = CheckPackage(packagePath_, package);
  if (check != ERROR_SUCCESS) return static_cast<int>(check);

  // With quiet_ nonzero and a package at C:\app\Driver\x.msi, this gives /i "C:\app\Driver\x.msi"
  // /qn.
  const std::string arguments =
      FormatString("/i \"%s\" %s", packagePath_.c_str(), quiet_ != 0 ? "/qn" : "/qr");
  const PackageRunResult run =
      RunPackage("msiexec.exe", arguments, std::string(), kPackageTimeLimitMs);
  if (run.launchError != ERROR_SUCCESS) {
    // A failed start is logged under the display name; a nonzero msiexec exit code is returned
    // without a line.
    WriteLogF(LOG_ERROR, "Install '%s' fails, last error: %s.", displayName_.c_str(),
              GetSystemErrorName(static_cast<int>(run.launchError)).c_str());
  }
  return static_cast<int>(run.result);
}
