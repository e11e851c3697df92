// The run-and-wait step that every installer shares: one package program
// started hidden, with its standard handles on pipes, awaited and cleaned up.
#pragma once

#include <windows.h>

#include <string>

// The longest a vendor or driver package may run before it is ended.
constexpr DWORD kPackageTimeLimitMs = 600000;

struct PackageRunResult {
  // The Win32 error of a failed start, 0 when the package started. The
  // caller logs it: each installer has its own line for it.
  DWORD launchError;
  // launchError when the start failed; otherwise the package's exit code,
  // WAIT_TIMEOUT (258) when it outran `timeoutMs` and was ended, or the
  // failure code of the wait or of the exit-code query.
  DWORD result;
};

// Starts `executable` with `arguments` (an empty `workingFolder` keeps ours)
// and waits up to `timeoutMs` (INFINITE allowed). When it returns, no process
// or handle of the run is left: a package still running is ended. Logs
// nothing.
PackageRunResult RunPackage(const std::string& executable, const std::string& arguments,
                            const std::string& workingFolder, DWORD timeoutMs);

// A vendor's redistributable package: logs "Installing '<name>' version
// <version>...", runs it with the time limit above and logs a failed start
// with the error's name. The package's exit code, the start's error or the
// wait's result.
int RunVendorPackage(const std::string& name, const std::string& version,
                     const std::string& executable, const std::string& arguments,
                     const std::string& workingFolder);
