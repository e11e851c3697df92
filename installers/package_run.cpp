#include "installers/package_run.h"

#include "diag/error_names.h"
#include "diag/logger.h"
#include "installers/package_check.h"
#include "sys/process.h"

PackageRunResult RunPackage(const std::string& executable, const std::string& arguments,
                            const std::string& workingFolder, DWORD timeoutMs) {
  // A fresh record: no handles, show command 0 (hidden). Its destruction
  // closes the pipes and then ends and closes the process.
  ChildProcess child;
  const DWORD launchError =
      LaunchChildProcess(child, executable, arguments, /*redirect=*/true, workingFolder);
  if (launchError != ERROR_SUCCESS) return {launchError, launchError};
  return {ERROR_SUCCESS, WaitChildProcess(child, timeoutMs)};
}

int RunVendorPackage(const std::string& name, const std::string& version,
                     const std::string& executable, const std::string& arguments,
                     const std::string& workingFolder) {
  WriteLogF(LOG_INFO, "Installing '%s' version %s...", name.c_str(), version.c_str());
  UniqueFileHandle package;  // the checked file, unchanged until its run has ended
  const DWORD check = CheckPackage(executable, package);
  if (check != ERROR_SUCCESS) return static_cast<int>(check);
  const PackageRunResult run = RunPackage(executable, arguments, workingFolder, kPackageTimeLimitMs);
  if (run.launchError != ERROR_SUCCESS) {
    WriteLogF(LOG_ERROR, "Launch '%s' fails, last error: %s.", name.c_str(),
              GetSystemErrorName(static_cast<int>(run.launchError)).c_str());
  }
  return static_cast<int>(run.result);
}
