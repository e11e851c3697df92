#include "app/setup.h"

#include <windows.h>

#include "app/relaunch.h"
#include "diag/logger.h"
#include "sys/framework.h"
#include "sys/seams.h"

void HideConsoleWindow() {
  char title[MAX_PATH] = {};
  // An empty title would make FindWindowA pick some unrelated window
  // (observed under Wine), so only a real title is searched for.
  if (GetConsoleTitleA(title, MAX_PATH) == 0 || title[0] == '\0') return;
  HWND window = FindWindowA(nullptr, title);
  if (window != nullptr) ShowWindow(window, SW_HIDE);
}

int RunInstallationSequence() {
  return 0;
}

int SetupMain(int argc, char** argv) {
  if (!AfxWinInit(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), 0)) {
    WriteLog(LOG_ERROR, "Fatal Error: MFC initialization failed");
    return 1;
  }
  HideConsoleWindow();
  if (!SeamIsUserAnAdmin()) {
    WriteLog(LOG_ERROR, "User does not have Administrators local group.");
    RelaunchElevated(argc, argv);
    return ERROR_ACCESS_DENIED;
  }
  return RunInstallationSequence();
}
