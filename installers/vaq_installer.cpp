/*
 * Runs the tool's own Windows Installer package on every call, since NeedsInstall never declines.
 * Install builds the file name from baseName_, version_ and the extension, requires the file to
 * exist, checks its fingerprint and waits for msiexec without a time limit.
 */
#include "installers/vaq_installer.h"

#include <windows.h>
#include <shlwapi.h>

#include "diag/logger.h"
#include "installers/package_check.h"
#include "installers/package_run.h"
#include "sys/paths.h"
#include "sys/text.h"

CVaqInstaller::CVaqInstaller(const std::string& packageExtension, int quiet)
    : quiet_(quiet), packageExtension_(packageExtension), baseName_("QEVZU"), version_("6.2.8") {}

CVaqInstaller::~CVaqInstaller() = default;

void CVaqInstaller::Release() { delete this; }

int CVaqInstaller::NeedsInstall() { return 1; }

std::string CVaqInstaller::GetName() { return baseName_; }

int CVaqInstaller::Install() {
  WriteLogF(LOG_INFO, "Installing '%s' version %s...", baseName_.c_str(), version_.c_str());
  // With the extension ".ms_", this gives "QEVZU_v6.2.8.ms_" in the executable's folder.
  const std::string packagePath = GetModuleDirectory(FormatString(
      "%s_v%s%s", baseName_.c_str(), version_.c_str(), packageExtension_.c_str()));
  // Tested before CheckPackage, so a missing file returns ERROR_FILE_NOT_FOUND rather than an
  // error from opening the file.
  if (!PathFileExistsA(packagePath.c_str())) {
    WriteLog(LOG_ERROR, "VAQ installer package doesn't exist");
    return ERROR_FILE_NOT_FOUND;
  }
  UniqueFileHandle package;  // the checked file, unchanged until msiexec has ended
  const DWORD check = CheckPackage(packagePath, package);
  if (check != ERROR_SUCCESS) return static_cast<int>(check);

  // With the quiet flag 0 no user-interface option is passed, so the
  // arguments end in a blank after the quoted path.
  const std::string arguments =
      FormatString("/i \"%s\" %s", packagePath.c_str(), quiet_ != 0 ? "/qn" : "");
  // INFINITE means setup waits for as long as msiexec runs.
  const PackageRunResult run = RunPackage("msiexec.exe", arguments, std::string(), INFINITE);
  if (run.launchError != ERROR_SUCCESS) {
    // Unlike the other installers, this logs only the package's file name and the error as a
    // number.
    WriteLogF(LOG_ERROR, "Install '%s' fails, last error: %d.",
              PathFindFileNameA(packagePath.c_str()), static_cast<int>(run.launchError));
  }
  return static_cast<int>(run.result);
}
