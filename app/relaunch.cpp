#include "app/relaunch.h"

#include <shellapi.h>

#include "sys/seams.h"
#include "sys/text.h"

#ifndef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "32-bit SHELLEXECUTEINFOA layout");
#endif

DWORD RelaunchElevated(int argc, char** argv) {
  StringList arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  const std::string joined = JoinStrings(arguments, " ");

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.hwnd = nullptr;
  info.lpVerb = "runas";
  info.lpFile = argv[0];
  info.lpParameters = joined.empty() ? nullptr : joined.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  // The process handle handed back is left to the imminent process exit.
  if (SeamShellExecuteEx(&info)) return 0;
  return GetLastError();
}
