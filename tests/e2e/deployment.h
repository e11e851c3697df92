// A deployment folder staged the way a customer ships it, and runs of the
// real setup.exe in it. For the end-to-end scenarios; every scenario runs in
// a Wine prefix of its own, so they change the machine freely.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace e2e {

// The vendor packages below "Deployment", in sequence order.
enum class Vendor { DotNet, Vc2005Sp1, Vc2005, Vc2008, Vc2010 };

struct VendorPackage {
  Vendor vendor;
  const char* file;      // below "Deployment"
  const char* name;      // what the real package registers as DisplayName
  const char* version;   // ... and as DisplayVersion
  const char* arguments; // what setup passes
};
const VendorPackage& PackageOf(Vendor vendor);
extern const Vendor kAllVendors[5];

// The driver packages below "Driver", in sequence order.
struct DriverPackage {
  const char* file;
  const char* name;
  const char* version;
};
extern const DriverPackage kDrivers[3];

// How a stand-in vendor package behaves (see tests/fixtures/vendor_standin).
struct StandIn {
  DWORD exitCode = 0;
  DWORD sleepMs = 0;
  bool registers = true;     // registers what the real package would
  std::string waitForFile;  // when set, runs until that file exists
};

struct RunResult {
  DWORD exitCode = 0;
  std::vector<test::LogLine> lines;  // as the logging library received them
  std::string console;               // standard output (empty with the library)
};

// A run of setup.exe that goes on while the scenario does other things.
// Its standard output is not collected. Ended, if still running, on
// destruction.
class StartedRun {
 public:
  StartedRun(HANDLE process, std::string record);
  ~StartedRun();
  StartedRun(StartedRun&& other) noexcept;
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // Waits for the end (five minutes at most: then the result is 258) and
  // collects the exit code and the lines the logging library received.
  RunResult Finish();

 private:
  HANDLE process_;
  std::string record_;
};

class Deployment {
 public:
  // Stages setup.exe (and the recording logging library) in C:\deploy\<name>,
  // and makes setup.exe see Windows 10 (SetWindowsVersion changes that).
  explicit Deployment(const std::string& name, bool withLoggingLibrary = true);

  // Stages a copy of the folder that scripts/make-deployment.sh made at build
  // time from the sample packages (the five vendor stand-ins, the three
  // driver MSIs, the tool's package and, `withLoggingLibrary`, the recording
  // logging library), with the setup.exe that carries their fingerprints.
  static Deployment MadeByScript(const std::string& name, bool withLoggingLibrary = true);

  const std::string& Folder() const { return folder_; }

  // Puts `source` (an absolute path) in place of the staged file `relative`,
  // with `appended` added at its end.
  void ReplaceFile(const std::string& relative, const std::string& source,
                   const std::string& appended = std::string()) const;

  // Adds a vendor package stand-in under its real name.
  void AddVendor(Vendor vendor, const StandIn& behaviour = StandIn());
  void AddAllVendors();
  // Adds a driver package (by default the one built for that name).
  void AddDriver(int index, const std::string& sourceFile = std::string());
  void AddAllDrivers();
  // Adds the tool's package under its real name (from `sourceFile`).
  void AddToolPackage(const std::string& sourceFile = "QEVZU_v6.2.8.ms_",
                      const std::string& relativeTarget = "QEVZU_v6.2.8.ms_");
  void AddEverything();

  // Rewrites the staged setup.exe's manifest without its activeCodePage
  // setting, so that it runs in the system's ANSI code page as on Windows
  // before 10 1903 (Wine applies the setting at every Windows version).
  // False when the manifest could not be read, changed or written.
  bool IgnoreUtf8CodePage() const;

  // Runs setup.exe, started from `workingFolder`.
  RunResult Run(const std::string& workingFolder = "C:\\") const;
  // Runs setup.exe from "C:\" and calls `meanwhile` on this thread while it
  // runs.
  RunResult RunWhile(const std::function<void()>& meanwhile) const;
  // Starts setup.exe from C:\ and returns while it runs; `name` tells its
  // log record apart from other runs'.
  StartedRun Start(const std::string& name) const;

  // The command lines and working folders the stand-in was started with.
  struct Call {
    std::string commandLine, workingFolder;
  };
  std::vector<Call> CallsOf(Vendor vendor) const;

 private:
  RunResult RunFrom(const std::string& workingFolder, const std::function<void()>& meanwhile) const;

  std::string folder_;
};

// The test artifacts beside the scenario program.
std::string ArtifactPath(const std::string& relative);
std::string MsiPath(const std::string& file);

// The ANSI code page of programs without a UTF-8 manifest (this program has
// one, so its own GetACP() says 65001).
UINT SystemAnsiCodePage();

// The debug mailslot, created by the test as a viewer would; the messages
// that arrived, in order.
class DebugMailslot {
 public:
  DebugMailslot();
  ~DebugMailslot();
  DebugMailslot(const DebugMailslot&) = delete;
  DebugMailslot& operator=(const DebugMailslot&) = delete;
  std::vector<std::string> Messages() const;

 private:
  HANDLE mailslot_;
};

// Machine state. The scenario program is built for the architecture of the
// setup.exe it runs, so its own registry calls land where setup.exe reads
// and writes: on 64-bit Windows a 32-bit setup.exe sees the 32-bit view of
// HKLM\SOFTWARE, and shares Installer\Products and SYSTEM with 64-bit
// programs. The readers below name that view explicitly.
// The Windows version that setup.exe sees from its next start on.
void SetWindowsVersion(const char* wineVersion);  // kWindowsXp, "win7", "win10"
// Windows XP as Wine offers it to setup.exe: "winxp" (5.1) for the i686
// program, "winxp64" (5.2) for the x86_64 one.
extern const char* const kWindowsXp;
// The exit code of "msiexec.exe /i <package>" run directly.
DWORD MsiexecInstallResult(const std::string& package);
void CreateUsbFlagsKey();
void AddUninstallEntry(const std::string& keyName, const std::string& displayName,
                       const std::string& displayVersion);
std::vector<std::string> UninstallDisplayNames();
// The same list in the other registry view (64-bit for the i686 program).
std::vector<std::string> UninstallDisplayNamesInTheOtherView();
std::map<std::string, std::string> UsbFlagsValues();  // name -> "type:hexbytes"

}  // namespace e2e
