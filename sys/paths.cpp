#include "sys/paths.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>

#include "sys/handles.h"

namespace {

// The longest path that fits in a MAX_PATH buffer with its terminating zero.
constexpr size_t kMaxPathLength = MAX_PATH - 1;

bool FitsInPathBuffer(const std::string& text) { return text.size() <= kMaxPathLength; }

// Copies `text` into `buffer` (MAX_PATH characters); false when it is too long.
bool CopyToPathBuffer(const std::string& text, char* buffer) {
  if (!FitsInPathBuffer(text)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Whether a system call filled a MAX_PATH buffer with a whole path: it
// returns 0 on failure and MAX_PATH or more when the path was cut or did
// not fit.
bool HoldsWholePath(DWORD length) { return length != 0 && length <= kMaxPathLength; }

}  // namespace

std::string AppendPath(const std::string& base, const std::string& relative) {
  if (base.empty()) return FitsInPathBuffer(relative) ? relative : std::string();
  char buffer[MAX_PATH];
  if (!CopyToPathBuffer(base, buffer)) return std::string();
  PathRemoveBackslashA(buffer);
  if (!relative.empty()) {
    // Room for both parts and the backslash that PathAppendA may put between.
    if (std::strlen(buffer) + 1 + relative.size() > kMaxPathLength) return std::string();
    PathAppendA(buffer, relative.c_str());
  }
  return buffer;
}

std::string GetParentPath(const std::string& path) {
  char buffer[MAX_PATH];
  if (path.empty() || !CopyToPathBuffer(path, buffer)) return std::string();
  PathRemoveFileSpecA(buffer);
  return buffer;
}

std::string GetModuleDirectory(const std::string& relative) {
  if (relative.empty()) return std::string();
  char buffer[MAX_PATH] = {};
  if (!HoldsWholePath(GetModuleFileNameA(nullptr, buffer, MAX_PATH))) return std::string();
  PathRemoveFileSpecA(buffer);
  return AppendPath(buffer, relative);
}

std::string GetWindowsDirectoryPath(const std::string& relative) {
  if (relative.empty()) return std::string();
  char buffer[MAX_PATH] = {};
  if (!HoldsWholePath(GetWindowsDirectoryA(buffer, MAX_PATH))) return std::string();
  PathRemoveBackslashA(buffer);
  return AppendPath(buffer, relative);
}

std::string RenameExtension(const std::string& path, const std::string& extension) {
  char buffer[MAX_PATH];
  if (path.empty() || extension.empty() || !CopyToPathBuffer(path, buffer)) {
    return std::string();
  }
  const size_t stemLength = PathFindExtensionA(buffer) - buffer;
  if (stemLength + extension.size() > kMaxPathLength) return std::string();
  PathRenameExtensionA(buffer, extension.c_str());
  return buffer;
}

StringList FindFiles(const std::string& folder, const std::string& pattern) {
  StringList names;
  if (folder.empty() || !FitsInPathBuffer(folder) || !PathFileExistsA(folder.c_str())) {
    return names;
  }
  const std::string searchPath = AppendPath(folder, pattern);
  if (searchPath.empty()) return names;
  WIN32_FIND_DATAA entry;
  UniqueFindHandle search(FindFirstFileA(searchPath.c_str(), &entry));
  if (!search.IsValid()) return names;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (lstrcmpiA(entry.cFileName, ".") == 0 || lstrcmpiA(entry.cFileName, "..") == 0) continue;
    names.push_back(entry.cFileName);
  } while (FindNextFileA(search.Get(), &entry));
  return names;
}
