// Seeds the benchmark prefix's registry: COUNT uninstall entries of other
// programs (default 2000), the entries of the eight components exactly as
// their packages register them, the .NET setup flag and the USB flags key.
// The component entries get key names that sort after every other entry,
// so they come last in enumeration order: each search for them reads the
// whole list, the worst case. Prints where they ended up. HKLM\SOFTWARE is
// seeded alike in both registry views, so that the i686 setup.exe (which
// reads the 32-bit view) meets the same list as the x86_64 one and the
// baseline.
//   usage: seed_uninstall.exe [COUNT]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct Entry {
  std::string key, displayName, displayVersion, publisher;
};

const Entry kComponents[] = {
    {"", "Microsoft .NET Framework 2.0", "2.0.50727", "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2005 Redistributable", "8.0.61001", "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2005 Redistributable", "8.0.59193", "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729",
     "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219",
     "Microsoft Corporation"},
    {"", "Phone K USB Driver", "3.8.0", "Phone Maker"},
    {"", "Phone R USB Driver", "1.2.0", "Phone Maker"},
    {"", "Phone Velto USB Driver", "1.4.0", "Phone Maker"},
};
const int kComponentCount = sizeof(kComponents) / sizeof(kComponents[0]);

const char* const kVendors[] = {"Contoso", "Fabrikam", "Northwind", "Tailspin", "Litware",
                                "Adventure Works", "Wingtip", "Proseware", "Woodgrove",
                                "Lucerne"};
const char* const kProducts[] = {"Studio", "Runtime", "Driver", "Toolkit", "Viewer",
                                 "Update Service", "SDK", "Codec Pack", "Player", "Agent"};

// Names and versions of the run times that differ from the components' only
// in the version: the presence test must read past them.
const Entry kNearMisses[] = {
    {"", "Microsoft Visual C++ 2005 Redistributable", "8.0.50727.42", "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2005 Redistributable", "8.0.56336", "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729.4148",
     "Microsoft Corporation"},
    {"", "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.30319",
     "Microsoft Corporation"},
};

constexpr unsigned kSeed = 20240611u;
unsigned g_state = kSeed;
REGSAM g_view = KEY_WOW64_64KEY;  // the registry view being seeded
unsigned Next() {  // xorshift32: a fixed sequence, so every prefix gets the same list
  g_state ^= g_state << 13;
  g_state ^= g_state >> 17;
  g_state ^= g_state << 5;
  return g_state;
}

// Braced GUID-style key names; the first digit stays below F, so that the
// components' "{FF..." names sort after all of them.
std::string GuidName(unsigned first) {
  char name[64];
  std::snprintf(name, sizeof(name), "{%08X-%04X-%04X-%04X-%04X%08X}", first, Next() & 0xFFFF,
                Next() & 0xFFFF, Next() & 0xFFFF, Next() & 0xFFFF, Next());
  return name;
}

Entry OtherProgram(int index) {
  if (index % 50 == 7) {
    Entry entry = kNearMisses[(index / 50) % 4];
    entry.key = GuidName(Next() % 0xF0000000u);
    return entry;
  }
  const char* vendor = kVendors[Next() % 10];
  const char* product = kProducts[Next() % 10];
  Entry entry;
  entry.publisher = vendor;
  entry.displayName = std::string(vendor) + " " + product + " " + std::to_string(2000 + index % 25);
  // Some real entries carry no version (updates, hand-made entries).
  if (index % 20 != 3) {
    entry.displayVersion = std::to_string(Next() % 20) + "." + std::to_string(Next() % 10) + "." +
                           std::to_string(Next() % 1000) + "." + std::to_string(Next() % 30000);
  }
  // A quarter of the key names are plain product names, as many programs use.
  entry.key = index % 4 == 0 ? entry.displayName + " (" + std::to_string(index) + ")"
                             : GuidName(Next() % 0xF0000000u);
  return entry;
}

LONG SetText(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

LONG CreateKey(const std::string& path, HKEY* key) {
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | g_view,
                         nullptr, key, nullptr);
}

LONG WriteEntry(const Entry& entry) {
  HKEY key = nullptr;
  LONG error = CreateKey(std::string(kUninstallKey) + "\\" + entry.key, &key);
  if (error != ERROR_SUCCESS) return error;
  if (!entry.displayName.empty()) error = SetText(key, "DisplayName", entry.displayName);
  if (error == ERROR_SUCCESS && !entry.displayVersion.empty()) {
    error = SetText(key, "DisplayVersion", entry.displayVersion);
  }
  if (error == ERROR_SUCCESS) error = SetText(key, "Publisher", entry.publisher);
  if (error == ERROR_SUCCESS) error = SetText(key, "UninstallString", "MsiExec.exe /X" + entry.key);
  const DWORD size = 1024 + Next() % 100000;
  if (error == ERROR_SUCCESS) {
    error = RegSetValueExA(key, "EstimatedSize", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&size), sizeof(size));
  }
  RegCloseKey(key);
  return error;
}

LONG SetNdpInstallFlag() {
  HKEY key = nullptr;
  LONG error = CreateKey("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", &key);
  if (error != ERROR_SUCCESS) return error;
  const DWORD one = 1;
  error = RegSetValueExA(key, "Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                         sizeof(one));
  RegCloseKey(key);
  return error;
}

LONG CreateUsbFlagsKey() {
  HKEY key = nullptr;
  LONG error = CreateKey("SYSTEM\\CurrentControlSet\\Control\\UsbFlags", &key);
  if (error == ERROR_SUCCESS) RegCloseKey(key);
  return error;
}

// Enumeration positions (1-based) of the given key names, and the total.
std::vector<int> PositionsOf(const std::vector<std::string>& keys, int* total) {
  std::vector<int> positions(keys.size(), 0);
  *total = 0;
  HKEY uninstall = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | g_view, &uninstall) !=
      ERROR_SUCCESS) {
    return positions;
  }
  char name[256];
  DWORD length = sizeof(name);
  for (DWORD index = 0; RegEnumKeyExA(uninstall, index, name, &length, nullptr, nullptr, nullptr,
                                      nullptr) == ERROR_SUCCESS;
       ++index, length = sizeof(name)) {
    ++*total;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == name) positions[i] = static_cast<int>(index) + 1;
    }
  }
  RegCloseKey(uninstall);
  return positions;
}

int Fail(const char* what, LONG error) {
  std::printf("seed_uninstall: %s failed: error %ld\n", what, error);
  return static_cast<int>(error);
}

// The uninstall entries and the .NET setup flag in the current view.
int SeedView(int count, const char* viewName) {
  g_state = kSeed;
  for (int index = 0; index < count; ++index) {
    const LONG error = WriteEntry(OtherProgram(index));
    if (error != ERROR_SUCCESS) return Fail("an uninstall entry", error);
  }
  std::vector<std::string> componentKeys;
  for (int i = 0; i < kComponentCount; ++i) {
    Entry entry = kComponents[i];
    entry.key = GuidName(0xFF000000u + static_cast<unsigned>(i));
    componentKeys.push_back(entry.key);
    const LONG error = WriteEntry(entry);
    if (error != ERROR_SUCCESS) return Fail("a component's uninstall entry", error);
  }
  const LONG error = SetNdpInstallFlag();
  if (error != ERROR_SUCCESS) return Fail("the .NET setup flag", error);

  int total = 0;
  const std::vector<int> positions = PositionsOf(componentKeys, &total);
  std::printf("Uninstall key (%s view): %d entries; the %d component entries at enumeration "
              "positions", viewName, total, kComponentCount);
  for (int position : positions) std::printf(" %d", position);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  g_view = KEY_WOW64_64KEY;
  int result = SeedView(count, "64-bit");
  if (result != 0) return result;
  g_view = KEY_WOW64_32KEY;
  result = SeedView(count, "32-bit");
  if (result != 0) return result;
  const LONG error = CreateUsbFlagsKey();  // SYSTEM is one key for both views
  if (error != ERROR_SUCCESS) return Fail("the USB flags key", error);
  return 0;
}
