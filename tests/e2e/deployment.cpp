/*
 * Stages deployment folders and inspects the machine for the end-to-end scenarios. A Deployment
 * puts setup.exe and packages below C:\deploy\<name>, either copied from build artifacts or
 * written as vendor_standin.exe with a settings file. It then runs setup.exe as a child process,
 * while TEST_LOGGING_RECORD_FILE tells the recording logging library where to write its lines.
 * After the run, that record file is parsed back into LogLine values. StartedRun does the same for
 * a run that continues in the background and owns the process handle until Finish or destruction.
 * The free functions seed and read the registry in setup.exe's view and read the debug mailslot.
 */
#include "tests/e2e/deployment.h"

#include "tests/common/registry_fixture.h"

#include <cstdio>
#include <cwchar>
#include <sstream>
#include <thread>
#include <utility>

namespace e2e {

namespace {

// PackageOf indexes this table by the Vendor value, so the rows must stay in the order of the
// enum.
const VendorPackage kVendorPackages[] = {
    {Vendor::DotNet, "dotnetfx.exe", "Microsoft .NET Framework 2.0", "2.0.50727", "/q"},
    {Vendor::Vc2005Sp1, "vcredist_x86_v8_0_61001.exe", "Microsoft Visual C++ 2005 Redistributable",
     "8.0.61001", "/q"},
    {Vendor::Vc2005, "vcredist_x86.exe", "Microsoft Visual C++ 2005 Redistributable", "8.0.59193",
     "/q"},
    {Vendor::Vc2008, "vc90redist_x86.exe",
     "Microsoft Visual C++ 2008 Redistributable - x86 9.0.30729.17", "9.0.30729", "/qb"},
    {Vendor::Vc2010, "vcredist_x86_v10_0_40219.exe",
     "Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219", "/passive"},
};

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The pointer size gives this program's architecture; the constructor checks that setup.exe has
// the same one, which is what makes kSetupView the view setup.exe uses.
const bool kSetupIs32Bit = sizeof(void*) == 4;
// The registry view setup.exe uses, and the other one.
const REGSAM kSetupView = kSetupIs32Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const REGSAM kOtherView = kSetupIs32Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

// The target's parent folders are created first. The path is cut at its last backslash, so
// "C:\deploy\x\Deployment\a.exe" creates "C:\deploy\x\Deployment". The copy overwrites an existing
// file.
bool Copy(const std::string& from, const std::string& to) {
  char parent[MAX_PATH] = {};
  lstrcpynA(parent, to.c_str(), MAX_PATH);
  // The scan starts at the terminator and moves back to the last backslash; a path with no
  // backslash keeps `parent` whole.
  for (char* p = parent + lstrlenA(parent); p > parent; --p) {
    if (*p == '\\') {
      *p = '\0';
      break;
    }
  }
  test::CreateFolders(parent);
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// Splits on LF and drops one trailing CR, so CR LF and LF files give the same lines. A last line
// without a newline is kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines that the recording logging library wrote to `record`.
std::vector<test::LogLine> RecordedLines(const std::string& record) {
  // Each record line is "<level><TAB><text>". Lines without a tab are skipped, and the level
  // before the tab becomes the number in the LogLine.
  std::vector<test::LogLine> lines;
  for (const std::string& line : Lines(test::ReadFileText(record))) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    lines.push_back({std::stoi(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return lines;
}

}  // namespace

// Same order as kVendorPackages, which is also the order setup installs them in.
const Vendor kAllVendors[5] = {Vendor::DotNet, Vendor::Vc2005Sp1, Vendor::Vc2005, Vendor::Vc2008,
                               Vendor::Vc2010};

const DriverPackage kDrivers[3] = {
    {"Phone_K_USB_Driver_v3.8.0.msi", "Phone K USB Driver", "3.8.0"},
    {"Phone_R_USB_Driver_v1.2.0.msi", "Phone R USB Driver", "1.2.0"},
    {"Phone_Velto_USB_Driver_v1.4.0.msi", "Phone Velto USB Driver", "1.4.0"},
};

// The enum values 0 to 4 are used directly as indices into kVendorPackages.
const VendorPackage& PackageOf(Vendor vendor) {
  return kVendorPackages[static_cast<int>(vendor)];
}

// Build artifacts lie in the parent of the scenario program's folder.
std::string ArtifactPath(const std::string& relative) {
  return test::ModuleFolder() + "\\..\\" + relative;
}

std::string MsiPath(const std::string& file) {
  return ArtifactPath("fixtures\\msi_packages\\" + file);
}

// Removing the tree first keeps files left by an earlier deployment of the same name from changing
// this run.
Deployment::Deployment(const std::string& name, bool withLoggingLibrary)
    : folder_("C:\\deploy\\" + name) {
  test::RemoveTree(folder_);
  test::CreateFolders(folder_);
  // The prefix's own default is Windows 7, where .NET is never installed.
  SetWindowsVersion("win10");
  const std::string setup = test::ShippedProgram("app\\setup.exe");
  EXPECT_TRUE(Copy(setup, folder_ + "\\setup.exe")) << "cannot stage " << setup;
  DWORD type = 0;
  // A wrong architecture would make the registry readers below look in another view than
  // setup.exe, so the mismatch is reported here.
  EXPECT_TRUE(GetBinaryTypeA(setup.c_str(), &type)) << setup;
  EXPECT_EQ(type, kSetupIs32Bit ? SCS_32BIT_BINARY : SCS_64BIT_BINARY)
      << setup << " is not of this scenario program's architecture";
  // Without the recording library, setup's lines go to the console instead of the record.
  if (withLoggingLibrary) {
    Copy(ArtifactPath("fixtures\\test_logging_dll\\TallyxDll.dll"), folder_ + "\\TallyxDll.dll");
  }
}

// The base constructor gets false so that it does not stage the plain recording library. The list
// starts with setup.exe, so the copy made by the constructor is overwritten with the script's
// setup.exe, which carries the fingerprints.
Deployment Deployment::MadeByScript(const std::string& name, bool withLoggingLibrary) {
  Deployment deployment(name, false);
  const std::string made =
      ArtifactPath(std::string("e2e\\made\\") + (withLoggingLibrary ? "with" : "without") +
                   "-library");
  std::vector<std::string> files = {"setup.exe", "QEVZU_v6.2.8.ms_"};
  if (withLoggingLibrary) files.push_back("TallyxDll.dll");
  for (Vendor vendor : kAllVendors) {
    files.push_back(std::string("Deployment\\") + PackageOf(vendor).file);
  }
  for (const DriverPackage& driver : kDrivers) {
    files.push_back(std::string("Driver\\") + driver.file);
  }
  // A missing file is reported as a non-fatal failure and copying goes on, so one run lists every
  // file the build did not make.
  for (const std::string& file : files) {
    if (!Copy(made + "\\" + file, deployment.folder_ + "\\" + file)) {
      ADD_FAILURE() << "not made by the build: " << made << "\\" << file;
    }
  }
  return deployment;
}

// The source is read whole and written back with `appended` added at its end. For example, one "!"
// makes the file one byte longer than the one the script made.
void Deployment::ReplaceFile(const std::string& relative, const std::string& source,
                             const std::string& appended) const {
  const std::string target = folder_ + "\\" + relative;
  EXPECT_TRUE(test::WriteFileText(target, test::ReadFileText(source) + appended)) << target;
}

void Deployment::AddVendor(Vendor vendor, const StandIn& behaviour) {
  const std::string target = folder_ + "\\Deployment\\" + PackageOf(vendor).file;
  Copy(ArtifactPath("fixtures\\vendor_standin\\vendor_standin.exe"), target);
  const std::string config = "[standin]\r\nExitCode=" + std::to_string(behaviour.exitCode) +
                             "\r\nSleepMs=" + std::to_string(behaviour.sleepMs) +
                             "\r\nRegister=" + (behaviour.registers ? "1" : "0") +
                             "\r\nWaitForFile=" + behaviour.waitForFile + "\r\n";
  test::WriteFileText(target + ".standin", config);
}

void Deployment::AddAllVendors() {
  for (Vendor vendor : kAllVendors) AddVendor(vendor);
}

void Deployment::AddDriver(int index, const std::string& sourceFile) {
  // `index` selects a row of kDrivers, from 0 to 2. The target always gets the row's real file
  // name, even when `sourceFile` names another MSI, so an invalid package can sit under a real
  // name.
  const std::string source = MsiPath(sourceFile.empty() ? kDrivers[index].file : sourceFile);
  Copy(source, folder_ + "\\Driver\\" + kDrivers[index].file);
}

void Deployment::AddAllDrivers() {
  // 3 is the size of kDrivers.
  for (int i = 0; i < 3; ++i) AddDriver(i);
}

void Deployment::AddToolPackage(const std::string& sourceFile, const std::string& relativeTarget) {
  Copy(MsiPath(sourceFile), folder_ + "\\" + relativeTarget);
}

void Deployment::AddEverything() {
  AddAllVendors();
  AddAllDrivers();
  AddToolPackage();
}

// Run is RunFrom with nothing to do meanwhile.
RunResult Deployment::Run(const std::string& workingFolder) const {
  return RunFrom(workingFolder, [] {});
}

RunResult Deployment::RunWhile(const std::function<void()>& meanwhile) const {
  return RunFrom("C:\\", meanwhile);
}

RunResult Deployment::RunFrom(const std::string& workingFolder,
                              const std::function<void()>& meanwhile) const {
  // Each deployment has one record file. It is deleted first so that lines from an earlier run in
  // the same folder are never read back.
  const std::string record = folder_ + "\\log-record.txt";
  DeleteFileA(record.c_str());
  // The variable is set in this process so that the child inherits it, and it is cleared again
  // once the child has ended.
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", record.c_str());
  // Started from another folder: setup finds its packages beside itself.
  test::ChildResult child;
  // The child runs on its own thread so that `meanwhile` can act while setup.exe runs; RunChild is
  // given a bound of 300000 ms, five minutes.
  std::thread run([&] {
    child = test::RunChild("\"" + folder_ + "\\setup.exe\"", workingFolder, 300000);
  });
  meanwhile();
  run.join();
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", nullptr);

  RunResult result;
  // A start failure is reported in place of the exit code, so a run that never started never looks
  // like success.
  result.exitCode = child.startError != 0 ? child.startError : child.exitCode;
  result.console = child.output;
  result.lines = RecordedLines(record);
  return result;
}

// Like RunFrom, except that the process is left running. `name` gives each run its own record
// file, so two runs of the same folder do not share one.
StartedRun Deployment::Start(const std::string& name) const {
  const std::string record = folder_ + "\\log-record-" + name + ".txt";
  DeleteFileA(record.c_str());
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", record.c_str());
  std::string commandLine = "\"" + folder_ + "\\setup.exe\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // Standard output is not redirected; CREATE_NO_WINDOW opens no console window, and the working
  // folder is C:\.
  const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, "C:\\", &startup, &process);
  // The child received its copy of the environment when it was created, so the variable can be
  // cleared at once.
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", nullptr);
  // A null handle marks a run that did not start; Finish then reports ERROR_INVALID_HANDLE.
  if (!started) return StartedRun(nullptr, record);
  // Only the process handle is kept; the thread handle is not needed.
  CloseHandle(process.hThread);
  return StartedRun(process.hProcess, record);
}

StartedRun::StartedRun(HANDLE process, std::string record)
    : process_(process), record_(std::move(record)) {}

// The moved-from object is left with a null handle, so its destructor neither ends the process nor
// closes the handle.
StartedRun::StartedRun(StartedRun&& other) noexcept
    : process_(other.process_), record_(std::move(other.record_)) {
  other.process_ = nullptr;
}

// A run still owned at destruction is ended with exit code WAIT_TIMEOUT and its handle is closed.
StartedRun::~StartedRun() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, WAIT_TIMEOUT);
  CloseHandle(process_);
}

RunResult StartedRun::Finish() {
  RunResult result;
  result.exitCode = ERROR_INVALID_HANDLE;  // it did not start
  if (process_ == nullptr) return result;
  // After five minutes the process is ended with WAIT_TIMEOUT (258), and the wait that follows
  // makes its exit code readable.
  if (WaitForSingleObject(process_, 300000) != WAIT_OBJECT_0) {
    TerminateProcess(process_, WAIT_TIMEOUT);
    WaitForSingleObject(process_, INFINITE);
  }
  GetExitCodeProcess(process_, &result.exitCode);
  CloseHandle(process_);
  // The null handle keeps the destructor from ending or closing the process again.
  process_ = nullptr;
  result.lines = RecordedLines(record_);
  return result;
}

namespace {

// Stores the first language reported for the resource; returning FALSE stops the enumeration after
// it.
BOOL CALLBACK TakeLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
  *reinterpret_cast<WORD*>(found) = language;
  return FALSE;
}

// The program's manifest and the language it is stored under.
bool ReadManifest(const std::string& program, std::string* manifest, WORD* language) {
  // Loading as a data file runs no code from the program. The manifest is resource ID 1, and
  // 0xffff marks "no language found".
  HMODULE image = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return false;
  *language = 0xffff;
  EnumResourceLanguagesA(image, RT_MANIFEST, MAKEINTRESOURCEA(1), TakeLanguage,
                         reinterpret_cast<LONG_PTR>(language));
  // FindResourceA chooses a language by itself. The enumerated language is kept so that
  // UpdateResourceA replaces that same entry instead of adding a second manifest.
  HRSRC resource = FindResourceA(image, MAKEINTRESOURCEA(1), RT_MANIFEST);
  if (resource != nullptr) {
    manifest->assign(static_cast<const char*>(LockResource(LoadResource(image, resource))),
                     SizeofResource(image, resource));
  }
  FreeLibrary(image);
  return resource != nullptr && *language != 0xffff;
}

}  // namespace

// Cuts the whole element from "<activeCodePage" through "</activeCodePage>". The search for the
// end starts at `start`; when the element is absent, both finds give npos and nothing is written.
bool Deployment::IgnoreUtf8CodePage() const {
  const std::string program = folder_ + "\\setup.exe";
  std::string manifest;
  WORD language = 0;
  if (!ReadManifest(program, &manifest, &language)) return false;
  const size_t start = manifest.find("<activeCodePage");
  const std::string endTag = "</activeCodePage>";
  const size_t end = manifest.find(endTag, start);
  if (start == std::string::npos || end == std::string::npos) return false;
  manifest.erase(start, end + endTag.size() - start);
  // FALSE keeps the program's other resources. EndUpdateResourceA discards the changes when the
  // update failed, and the result is true only when the update succeeded and the file was written.
  HANDLE update = BeginUpdateResourceA(program.c_str(), FALSE);
  if (update == nullptr) return false;
  const bool updated =
      UpdateResourceA(update, RT_MANIFEST, MAKEINTRESOURCEA(1), language, &manifest[0],
                      static_cast<DWORD>(manifest.size())) != 0;
  return EndUpdateResourceA(update, !updated) != 0 && updated;
}

std::vector<Deployment::Call> Deployment::CallsOf(Vendor vendor) const {
  const std::string calls =
      folder_ + "\\Deployment\\" + PackageOf(vendor).file + ".calls";
  std::vector<Call> result;
  for (const std::string& line : Lines(test::ReadFileText(calls))) {
    if (line.rfind("cmdline=", 0) == 0) result.push_back({line.substr(8), ""});
    if (line.rfind("cwd=", 0) == 0 && !result.empty()) result.back().workingFolder = line.substr(4);
  }
  return result;
}

// The system default locale gives the ANSI code page as decimal text, such as "1252"; eight wide
// characters are enough for it.
UINT SystemAnsiCodePage() {
  wchar_t codePage[8] = {};
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, codePage, 8);
  return static_cast<UINT>(wcstoul(codePage, nullptr, 10));
}

// The reader is created at construction, so only messages sent after that are queued; if the
// mailslot cannot be created, the handle is INVALID_HANDLE_VALUE.
DebugMailslot::DebugMailslot()
    : mailslot_(CreateMailslotA("\\\\.\\mailslot\\QRVD_DEBUG", 0, 0, nullptr)) {}

DebugMailslot::~DebugMailslot() {
  if (mailslot_ != INVALID_HANDLE_VALUE) CloseHandle(mailslot_);
}

// Drains every waiting message in arrival order; when creation failed, the result is empty.
std::vector<std::string> DebugMailslot::Messages() const {
  std::vector<std::string> messages;
  DWORD next = 0;
  while (mailslot_ != INVALID_HANDLE_VALUE &&
         GetMailslotInfo(mailslot_, nullptr, &next, nullptr, nullptr) &&
         next != MAILSLOT_NO_MESSAGE) {
    std::string message(next + 1, '\0');
    DWORD read = 0;
    if (!ReadFile(mailslot_, &message[0], next, &read, nullptr)) break;
    message.resize(read);
    messages.push_back(message);
  }
  return messages;
}

// Wine's names for Windows XP differ by architecture, as the header explains.
const char* const kWindowsXp = sizeof(void*) == 4 ? "winxp" : "winxp64";

void SetWindowsVersion(const char* wineVersion) {
  test::SetProgramWindowsVersion("setup.exe", wineVersion);
}

DWORD MsiexecInstallResult(const std::string& package) {
  // Only the exit code is used; the scenarios compare it with setup.exe's exit code when a package
  // is rejected.
  return test::RunChild("msiexec.exe /i \"" + package + "\"").exitCode;
}

void CreateUsbFlagsKey() {
  // Creates the key empty; setup.exe's USB step writes its values into it.
  test::SeedRegistry(HKEY_LOCAL_MACHINE,
                     {test::SeedKey("SYSTEM\\CurrentControlSet\\Control\\UsbFlags")});
}

void AddUninstallEntry(const std::string& keyName, const std::string& displayName,
                       const std::string& displayVersion) {
  // `keyName` only needs to be unique; DisplayVersion is left out when it is empty.
  const std::string path = std::string(kUninstallKey) + "\\" + keyName;
  std::vector<test::RegistrySeed> seeds = {test::SeedText(path, "DisplayName", displayName)};
  if (!displayVersion.empty()) {
    seeds.push_back(test::SeedText(path, "DisplayVersion", displayVersion));
  }
  test::SeedRegistry(HKEY_LOCAL_MACHINE, seeds);
}

namespace {

// `view` chooses the 32-bit or 64-bit registry view. Subkeys are enumerated until the first error,
// which ends the list, and subkeys without a string DisplayName add nothing.
std::vector<std::string> UninstallDisplayNamesIn(REGSAM view) {
  std::vector<std::string> names;
  HKEY uninstall = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, &uninstall) !=
      ERROR_SUCCESS) {
    return names;
  }
  char subkey[MAX_PATH];
  for (DWORD i = 0;; ++i) {
    DWORD length = MAX_PATH;
    if (RegEnumKeyExA(uninstall, i, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    char name[MAX_PATH] = {};
    DWORD size = sizeof(name);
    // Passing the subkey name reads the value without opening the subkey; RRF_RT_REG_SZ accepts
    // only string values.
    if (RegGetValueA(uninstall, subkey, "DisplayName", RRF_RT_REG_SZ, nullptr, name, &size) ==
        ERROR_SUCCESS) {
      names.push_back(name);
    }
  }
  RegCloseKey(uninstall);
  return names;
}

}  // namespace

std::vector<std::string> UninstallDisplayNames() { return UninstallDisplayNamesIn(kSetupView); }

std::vector<std::string> UninstallDisplayNamesInTheOtherView() {
  return UninstallDisplayNamesIn(kOtherView);
}

// Each value becomes "<type>:<hex bytes>". For example, REG_DWORD 4 gives "4:04000000" and a
// REG_BINARY single byte 1 gives "3:01". Values are read in setup.exe's view of the key.
std::map<std::string, std::string> UsbFlagsValues() {
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\UsbFlags", 0,
                    KEY_READ | kSetupView, &key) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD i = 0;; ++i) {
    char name[MAX_PATH];
    DWORD nameLength = MAX_PATH, type = 0;
    BYTE data[64];
    DWORD size = sizeof(data);
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) {
      break;
    }
    std::string text = std::to_string(type) + ":";
    for (DWORD b = 0; b < size; ++b) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02x", data[b]);
      text += hex;
    }
    values[name] = text;
  }
  RegCloseKey(key);
  return values;
}

}  // namespace e2e
