// One handset USB driver: a Windows Installer package in the "Driver"
// folder, installed when the driver is missing or older than the package.
#pragma once

#include <string>

#include "installers/installer.h"

class CUsbDriverInstaller final : public IInstaller {
 public:
  // `packageFile` is a file name in the "Driver" folder beside the
  // executable; an empty `alternativeDisplayName` means the driver has none;
  // a nonzero `quiet` runs the package without user interface ("/qn"), 0
  // with the reduced one ("/qr"). Stores texts only; reads and logs nothing.
  CUsbDriverInstaller(const std::string& packageFile, const std::string& displayName,
                      const std::string& alternativeDisplayName, const std::string& version,
                      int quiet);
  // Releases the texts; no other effect.
  ~CUsbDriverInstaller();

  // Runs ~CUsbDriverInstaller and frees the object (created with new).
  void Release() override;

  // 0 when the package is missing (a warning), or when an installed-programs
  // entry of the alternative display name, else of the display name, shows
  // our version or a newer one (two lines, naming the name that matched);
  // otherwise 1. Changes nothing.
  int NeedsInstall() override;

  // The display name.
  std::string GetName() override;

  // ClearOemInfAttributes, then RunDriverPackage; its result.
  int Install() override;

 private:
  // The first installed-programs entry whose DisplayName is `name` carries a
  // DisplayVersion numerically not below our version; logs it. Later
  // entries of the same name are not looked at.
  bool IsDriverInstalled(const std::string& name);

  // Runs "msiexec.exe" on the package for at most ten minutes: 0, the
  // start's Win32 error (logged here), msiexec's exit code, or 258 when it
  // was ended after the time limit.
  int RunDriverPackage();

  const int quiet_;
  const std::string packagePath_;
  const std::string displayName_;
  const std::string alternativeDisplayName_;
  const std::string version_;
};
