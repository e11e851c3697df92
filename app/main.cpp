// setup.exe: prepares a workstation for the handset tool.
#include <cstdlib>

#include "app/setup.h"
#include "diag/logger.h"
#include "sys/framework.h"
#include "sys/later_windows.h"

// Static objects in this order, so that at exit the channel goes first, then
// the logging library, then the application object.
CWinApp theApp;
static const int kLoggingLibraryReleaseRegistered = std::atexit(FreeLoggingLibrary);
CDebugChannel theDebugChannel;

int main(int argc, char** argv) {
  // Before anything loads a DLL by name: whoever can write the folder that
  // setup.exe lies in (Downloads, a share) or was started from must not
  // choose the DLLs that Windows libraries load on demand in an elevated
  // run. Where Windows offers neither, nothing more can be done.
  KeepCurrentFolderOutOfDllSearchIfSupported();
  RestrictDllSearchToSystemFolderIfSupported();
  return SetupMain(argc, argv);
}
