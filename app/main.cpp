// setup.exe: prepares a workstation for the handset tool.
#include <cstdlib>

#include "app/setup.h"
#include "diag/logger.h"
#include "sys/framework.h"

// Static objects in this order, so that at exit the channel goes first, then
// the logging library, then the application object.
CWinApp theApp;
static const int kLoggingLibraryReleaseRegistered = std::atexit(FreeLoggingLibrary);
CDebugChannel theDebugChannel;

int main(int argc, char** argv) { return SetupMain(argc, argv); }
