#include "installers/package_run.h"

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
