#include "app/setup.h"

#include <windows.h>

#include "app/folder_checks.h"
#include "app/relaunch.h"
#include "app/usb_serial.h"
#include "diag/logger.h"
#include "installers/dotnet20_installer.h"
#include "installers/driver_table.h"
#include "installers/usb_driver_installer.h"
#include "installers/vaq_installer.h"
#include "installers/vc_redist_installer.h"
#include "sys/framework.h"
#include "sys/run_lock.h"
#include "sys/seams.h"
#include "sys/text.h"

void HideConsoleWindow() {
  // Only a console of our own. One that we share is the operator's (the cmd
  // window we were started from), and it would stay hidden after we end. A
  // window found by the console's title could be any other.
  HWND window = GetConsoleWindow();
  if (window == nullptr) return;
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return;
  ShowWindow(window, SW_HIDE);
}

namespace {

// Asks the installer and installs when needed: 0, or the failing Install's
// result after the step's own line.
int RunStep(IInstaller& installer, const char* failureFormat) {
  if (installer.NeedsInstall() == 0) return 0;  // the installer said why
  const int result = installer.Install();
  if (result != 0) WriteLogF(LOG_ERROR, failureFormat, result);
  return result;
}

int InstallUsbDrivers() {
  const StringList files = SplitString(kDriverPackageFiles, kDriverFieldSeparator);
  const StringList names = SplitString(kDriverDisplayNames, kDriverFieldSeparator);
  const StringList alternativeNames =
      SplitString(kDriverAlternativeDisplayNames, kDriverFieldSeparator);
  const StringList versions = SplitString(kDriverVersions, kDriverFieldSeparator);
  for (size_t i = 0; i < files.size(); ++i) {
    CUsbDriverInstaller driver(files[i], names[i], alternativeNames[i], versions[i], 0);
    const int result = RunStep(driver, "Install USB driver package fails, last error: %d.");
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

int RunInstallationSequence() {
  CVaqInstaller tool(".ms_", 0);

  CDotNet20Installer dotNet;
  int result = RunStep(dotNet, "Install .NET framework 2.0 package fails, last error: %d.");
  if (result != 0) return result;
  CVc80RedistInstaller vc2005Sp1(1);
  result = RunStep(vc2005Sp1,
                   "Install VC2005 v8.0.61001 redistributable package fails, last error: %d.");
  if (result != 0) return result;
  CVc80RedistInstaller vc2005(2);
  result = RunStep(vc2005,
                   "Install VC2005 v8.0.59193 redistributable package fails, last error: %d.");
  if (result != 0) return result;
  CVc90RedistInstaller vc2008(3);
  result = RunStep(vc2008, "Install VC90 redistributable package fails, last error: %d.");
  if (result != 0) return result;
  CVc90RedistInstaller vc2010(4);
  result = RunStep(vc2010, "Install VC2010 redistributable package fails, last error: %d.");
  if (result != 0) return result;

  result = InstallUsbDrivers();
  if (result != 0) return result;

  // The tool's package is installed on every run, without asking.
  result = tool.Install();
  if (result != 0) {
    WriteLogF(LOG_ERROR, "Install VAQ package fails, last error: %d.", result);
    return result;
  }
  DisableUsbSerialNumbers();
  return 0;
}

int SetupMain(int argc, char** argv) {
  if (!AfxWinInit(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), 0)) {
    WriteLog(LOG_ERROR, "Fatal Error: MFC initialization failed");
    return 1;
  }
  HideConsoleWindow();
  // Before the administrator test: an elevated copy started from such a
  // folder would fail in the same way, in a window that closes at once.
  const int folderResult = CheckDeploymentFolder();
  if (folderResult != 0) return folderResult;
  if (!SeamIsUserAnAdmin()) {
    WriteLog(LOG_ERROR, "User does not have Administrators local group.");
    RelaunchElevated(argc, argv);
    return ERROR_ACCESS_DENIED;
  }
  RunLock runLock;
  if (runLock.Take() == ERROR_INSTALL_ALREADY_RUNNING) {
    WriteLogF(LOG_ERROR, "Another setup is already running, last error: %d.",
              static_cast<int>(ERROR_INSTALL_ALREADY_RUNNING));
    return ERROR_INSTALL_ALREADY_RUNNING;
  }
  return RunInstallationSequence();
}
