// The benchmark's baseline: one plain pass over the uninstall key in one
// process, reading "DisplayName" and "DisplayVersion" of every entry, the
// least work that any presence test over that key has to do. Prints one line
// with what it read; exit code 0, or the registry error that stopped it.
#include <windows.h>

#include <cstdio>

namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

bool ReadText(HKEY key, const char* name) {
  char text[MAX_PATH];
  DWORD size = sizeof(text);
  DWORD type = 0;
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
             ERROR_SUCCESS &&
         type == REG_SZ;
}

}  // namespace

int main() {
  HKEY uninstall = nullptr;
  LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &uninstall);
  if (error != ERROR_SUCCESS) {
    std::printf("Cannot open the uninstall key: error %ld\n", error);
    return static_cast<int>(error);
  }
  int entries = 0, names = 0, versions = 0;
  for (DWORD index = 0;; ++index) {
    char subkey[256];  // the longest key name is 255 characters
    DWORD length = sizeof(subkey);
    error = RegEnumKeyExA(uninstall, index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) break;
    ++entries;
    HKEY entry = nullptr;
    if (RegOpenKeyExA(uninstall, subkey, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    names += ReadText(entry, "DisplayName");
    versions += ReadText(entry, "DisplayVersion");
    RegCloseKey(entry);
  }
  RegCloseKey(uninstall);
  if (error != ERROR_NO_MORE_ITEMS) {
    std::printf("Enumeration stopped after %d entries: error %ld\n", entries, error);
    return static_cast<int>(error);
  }
  std::printf("%d entries: %d DisplayName, %d DisplayVersion\n", entries, names, versions);
  return 0;
}
