/*
 * Keeps one process-wide application pointer, which each newly constructed CWinApp replaces.
 * AfxWinInit passes the start arguments to SeamFrameworkStart; FrameworkStart stores them on the
 * registered object and fails when none is registered.
 */
#include "sys/framework.h"

#include "sys/seams.h"

namespace {
CWinApp* g_application = nullptr;
}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
  g_application = this;
}

CWinApp::~CWinApp() {
  // Cleared only while it still points here, so destroying an older object leaves a newer one
  // registered.
  if (g_application == this) g_application = nullptr;
}

CWinApp* AfxGetApp() { return g_application; }

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR commandLine,
                int showCommand) {
  return SeamFrameworkStart(instance, commandLine, showCommand);
}

BOOL FrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand) {
  CWinApp* application = AfxGetApp();
  if (application == nullptr) return FALSE;
  application->m_hInstance = instance;
  application->m_lpCmdLine = commandLine;
  application->m_nCmdShow = showCommand;
  return TRUE;
}
