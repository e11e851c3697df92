/*
 * Only the first match is looked for, and the subkey path it finds is discarded.
 */
#include "installers/uninstall_entries.h"

bool HasUninstallEntry(const ExpectedValues& expected) {
  RegistryLocation uninstall(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
  std::string path;
  return FindFirstSubkeyByValues(uninstall, expected, path) == ERROR_SUCCESS;
}
