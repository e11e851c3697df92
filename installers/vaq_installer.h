// The handset tool's own Windows Installer package, "QEVZU_v6.2.8" with the
// given extension, directly in the executable's folder. Installed on every
// run, without a time limit.
#pragma once

#include <string>

#include "installers/installer.h"

class CVaqInstaller final : public IInstaller {
 public:
  // `packageExtension` brings its own point (".ms_"); a nonzero `quiet`
  // runs the package without user interface ("/qn"), 0 with the Windows
  // Installer's default one (no option). Stores texts only.
  CVaqInstaller(const std::string& packageExtension, int quiet);
  // Releases the texts; no other effect.
  ~CVaqInstaller();

  // Runs ~CVaqInstaller and frees the object (created with new).
  void Release() override;

  // Always 1; looks at nothing and logs nothing.
  int NeedsInstall() override;

  // "QEVZU".
  std::string GetName() override;

  // Runs "msiexec.exe" on the package and waits until it ends: 0; 2 when the
  // package file is missing (logged here); the start's Win32 error (logged
  // here); or msiexec's exit code.
  int Install() override;

 private:
  const int quiet_;
  const std::string packageExtension_;
  const std::string baseName_;
  const std::string version_;
};
