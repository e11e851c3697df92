#include "app/relaunch.h"

#include <shellapi.h>
#include <winnetwk.h>

#include <vector>

#include "sys/seams.h"
#include "sys/text.h"

#ifndef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "32-bit SHELLEXECUTEINFOA layout");
#endif

namespace {

// The UNC name of `path` when it lies on a mapped network drive, else "".
std::string UniversalName(const char* path) {
  std::vector<char> record(sizeof(UNIVERSAL_NAME_INFOA) + MAX_PATH);
  DWORD size = static_cast<DWORD>(record.size());
  DWORD result = SeamGetUniversalName(path, UNIVERSAL_NAME_INFO_LEVEL, record.data(), &size);
  if (result == ERROR_MORE_DATA && size > record.size()) {
    record.resize(size);
    result = SeamGetUniversalName(path, UNIVERSAL_NAME_INFO_LEVEL, record.data(), &size);
  }
  if (result != NO_ERROR) return std::string();
  const char* name = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(record.data())->lpUniversalName;
  return name != nullptr ? name : std::string();
}

}  // namespace

std::string ProgramPathForElevatedCopy(const char* argv0) {
  // A drive mapped in the user's session does not exist for the
  // administrator's token that the elevated copy runs with.
  char module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return argv0;
  const std::string universal = UniversalName(module);
  return universal.empty() ? std::string(argv0) : universal;
}

DWORD RelaunchElevated(int argc, char** argv) {
  StringList arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  const std::string joined = JoinStrings(arguments, " ");

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.hwnd = nullptr;
  info.lpVerb = "runas";
  const std::string program = ProgramPathForElevatedCopy(argv[0]);
  info.lpFile = program.c_str();
  info.lpParameters = joined.empty() ? nullptr : joined.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  // The process handle handed back is left to the imminent process exit.
  if (SeamShellExecuteEx(&info)) return 0;
  return GetLastError();
}
