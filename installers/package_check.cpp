/*
 * Logs the fingerprint check's failures once each. Without fingerprints it succeeds at once and
 * leaves hold empty; with them it opens the file into hold.
 */
#include "installers/package_check.h"

#include "diag/error_names.h"
#include "diag/logger.h"
#include "sys/fingerprints.h"

DWORD CheckPackage(const std::string& packagePath, UniqueFileHandle& hold) {
  if (!HasPackageFingerprints()) return ERROR_SUCCESS;
  const DWORD result = OpenFingerprintedFile(packagePath, hold);
  // A mismatch gets its own line; any other nonzero code is logged by name.
  if (result == ERROR_INVALID_IMAGE_HASH) {
    WriteLogF(LOG_ERROR, "Package '%s' does not match its fingerprint; it is not started.",
              packagePath.c_str());
  } else if (result != ERROR_SUCCESS) {
    WriteLogF(LOG_ERROR, "Check of package '%s' fails, last error: %s.", packagePath.c_str(),
              GetSystemErrorName(static_cast<int>(result)).c_str());
  }
  return result;
}
