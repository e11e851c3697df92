#include "app/folder_checks.h"

#include <algorithm>
#include <cstring>

#include "diag/logger.h"
#include "installers/driver_table.h"
#include "sys/text.h"

namespace {

// The longest path that fits in a MAX_PATH buffer with its terminating zero.
constexpr size_t kMaxPathLength = MAX_PATH - 1;

const char kDriverFolder[] = "Driver\\";

// Longest wide path that GetModuleFileNameW can return.
constexpr DWORD kLongestModulePath = 32768;

// `text` in `codePage`, or false when it does not come back unchanged from
// there (letters the code page lacks, or best-fit replacements).
bool ConvertLosslessly(const std::wstring& text, UINT codePage, std::string* converted) {
  if (text.empty()) {
    converted->clear();
    return true;
  }
  const int wideLength = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(codePage, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), wideLength, &bytes[0], size, nullptr, nullptr);
  const int backLength = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring back(static_cast<size_t>(std::max(backLength, 0)), L'\0');
  if (backLength > 0) MultiByteToWideChar(codePage, 0, bytes.data(), size, &back[0], backLength);
  if (back != text) return false;
  *converted = bytes;
  return true;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L'\\');
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace

size_t LongestPathBelowProgramFolder() {
  // The vendor packages below "Deployment" and the tool's package have
  // shorter names than the longest driver package.
  size_t longest = std::strlen(kLoggingLibraryFile);
  for (const std::string& file : SplitString(kDriverPackageFiles, kDriverFieldSeparator)) {
    longest = std::max(longest, sizeof(kDriverFolder) - 1 + file.size());
  }
  return longest;
}

int CheckProgramFolder(const std::wstring& modulePath, UINT codePage) {
  std::string folder;
  if (!ConvertLosslessly(FolderOf(modulePath), codePage, &folder)) {
    WriteLogF(LOG_ERROR,
              "The name of the folder that holds setup.exe has characters that the system code "
              "page (%u) cannot represent, so its packages cannot be opened. Move the deployment "
              "folder to a path of plain letters and digits, such as C:\\Deploy, and run "
              "setup.exe again.",
              codePage);
    return kExitFolderNameNotInCodePage;
  }
  const size_t longest = folder.size() + 1 + LongestPathBelowProgramFolder();
  if (longest > kMaxPathLength) {
    WriteLogF(LOG_ERROR,
              "The folder that holds setup.exe is too deep: its path is %u characters long, so "
              "the paths of its packages would reach %u characters, more than the limit of %u. "
              "Move the deployment folder to a shorter path, such as C:\\Deploy, and run "
              "setup.exe again.",
              static_cast<unsigned>(folder.size()), static_cast<unsigned>(longest),
              static_cast<unsigned>(kMaxPathLength));
    return kExitFolderTooDeep;
  }
  return 0;
}

int CheckDeploymentFolder() {
  // The wide path is whole at any depth and in any script; the 8-bit one
  // would be cut at 259 characters or carry "?" for letters it lacks.
  std::wstring path(kLongestModulePath, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &path[0], kLongestModulePath);
  if (length == 0 || length >= kLongestModulePath) return 0;  // nothing to judge by
  path.resize(length);
  return CheckProgramFolder(path, GetACP());
}
