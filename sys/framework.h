// The small part of an application framework that the program relies on:
// an application object and the framework start. Nothing more.
#pragma once

#include <windows.h>

// The process's application object. Exactly one is expected; the framework
// start fails without it.
class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  const char* m_pszAppName;
  HINSTANCE m_hInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 0;
};

// The application object, or null when none exists.
CWinApp* AfxGetApp();

// Starts the framework: hands the module, command line and show command to
// the application object. Nonzero on success; 0 when there is no
// application object. Goes through the framework seam (sys/seams.h).
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                int showCommand);

// The real start behind the seam.
BOOL FrameworkStart(HINSTANCE instance, LPSTR commandLine, int showCommand);
