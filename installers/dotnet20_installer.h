// The .NET Framework 2.0: installed from "Deployment\dotnetfx.exe" where
// Windows lacks it; never on Windows 6.0 and 6.1.
#pragma once

#include <string>

#include "installers/installer.h"

class CDotNet20Installer final : public IInstaller {
 public:
  // Stores the package path, name and version; reads and logs nothing.
  CDotNet20Installer();
  // Releases the texts; no other effect.
  ~CDotNet20Installer();

  // Runs ~CDotNet20Installer and frees the object (created with new).
  void Release() override;

  // 0 on Windows 6.0 and 6.1, when the package is missing (a warning) or
  // when the framework is registered, each time after one line saying so;
  // otherwise 1. Changes nothing.
  int NeedsInstall() override;

  // "Microsoft .NET Framework 2.0".
  std::string GetName() override;

  // Runs the package with "/q" in our current folder for at most ten
  // minutes: 0, the start's Win32 error (logged here), the package's exit
  // code, or 258 when it was ended after the time limit.
  int Install() override;

 private:
  // On Windows 6.2 and later the .NET setup flag decides; before 6.0 the
  // installed-programs list (a service pack, or the framework at a version
  // not below ours).
  bool IsInstalled();

  // An entry named like the framework whose DisplayVersion is not below our
  // version as text; logs the version it found.
  bool HasUninstallVersionAtLeast();

  // The "Install" value of the "v2.0.50727" setup key is 1; logs it.
  bool HasNdpInstallFlag();

  const std::string packagePath_;
  const std::string name_;
  const std::string version_;
};
