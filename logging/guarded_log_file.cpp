#include "logging/guarded_log_file.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

const char kLogFolderSecurity[] =
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)";

namespace {

std::string RefusalLine(const std::string& path, const std::string& reason) {
  return "Log file not written: '" + path + "' " + reason;
}

// The folder itself, not what it may link to. Without FILE_SHARE_DELETE
// nobody can rename or replace it while the handle is held, so what was
// checked stays what the file is opened in.
HANDLE OpenFolderItself(const std::string& path) {
  return CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool CreateProtectedFolder(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kLogFolderSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  const bool created = CreateDirectoryA(path.c_str(), &attributes) != FALSE ||
                       GetLastError() == ERROR_ALREADY_EXISTS;  // another run was first
  LocalFree(descriptor);
  return created;
}

// The running account, when this run has administrator rights (else
// empty): Windows XP makes an administrator's account, not the group, the
// owner of what it creates.
std::vector<BYTE> ReadRunningAdministrator() {
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof(administrators);
  BOOL isMember = FALSE;
  HANDLE rawToken = nullptr;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !CheckTokenMembership(nullptr, administrators, &isMember) || !isMember ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
    return {};
  }
  UniqueHandleNull token(rawToken);
  BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  DWORD length = 0;
  if (!GetTokenInformation(token.Get(), TokenUser, user, sizeof(user), &length)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Read once: the process's rights do not change during a run.
bool IsRunningAdministrator(PSID sid) {
  static const std::vector<BYTE> administrator = ReadRunningAdministrator();
  return !administrator.empty() &&
         EqualSid(sid, const_cast<BYTE*>(administrator.data()));
}

bool HasTrustedOwner(HANDLE folder) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = IsWellKnownSid(owner, WinLocalSystemSid) ||
                       IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                       IsRunningAdministrator(owner);
  LocalFree(descriptor);
  return trusted;
}

enum class Check { kPassed, kFailed, kRefused };

// Opens (creating it where missing) and checks one folder; the handle stays
// in `*folder` to hold it in place.
Check OpenCheckedFolder(const std::string& path, UniqueFileHandle* folder, std::string* refusal) {
  folder->Reset(OpenFolderItself(path));
  if (!folder->IsValid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Check::kFailed;
    if (!CreateProtectedFolder(path)) return Check::kFailed;
    folder->Reset(OpenFolderItself(path));
    if (!folder->IsValid()) return Check::kFailed;
  }
  // By path, now that the handle holds the folder in place: the path names
  // the link itself, not what it leads to (and Wine shows a Linux link to a
  // folder as a reparse point this way only).
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Check::kFailed;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *refusal = RefusalLine(path, "is a link.");
    return Check::kRefused;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Check::kFailed;
  if (!HasTrustedOwner(folder->Get())) {
    *refusal = RefusalLine(path, "is not owned by SYSTEM or Administrators.");
    return Check::kRefused;
  }
  return Check::kPassed;
}

// The file itself is opened and then checked, so that nothing can change it
// between the check and the writes.
Check OpenCheckedFile(const std::string& path, UniqueFileHandle* file, std::string* refusal) {
  file->Reset(CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!file->IsValid() || !GetFileInformationByHandle(file->Get(), &info)) return Check::kFailed;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *refusal = RefusalLine(path, "is a link.");
    return Check::kRefused;
  }
  // A second name may be one that a plain user gave to a file of theirs, or
  // to a system file, in a folder they may write.
  if (info.nNumberOfLinks != 1) {
    *refusal = RefusalLine(path, "has " + std::to_string(info.nNumberOfLinks) + " hard links.");
    return Check::kRefused;
  }
  return Check::kPassed;
}

}  // namespace

std::string LogLocation::FilePath() const {
  if (base.empty() || fileName.empty()) return std::string();
  return base + "\\" + (folders.empty() ? "" : folders + "\\") + fileName;
}

UniqueFileHandle OpenGuardedLogFile(const LogLocation& location, std::string* refusal) {
  refusal->clear();
  UniqueFileHandle file;
  if (location.FilePath().empty()) return file;
  std::vector<UniqueFileHandle> heldFolders;
  std::string path = location.base;
  for (size_t start = 0; start < location.folders.size();) {
    size_t end = location.folders.find('\\', start);
    if (end == std::string::npos) end = location.folders.size();
    path += "\\" + location.folders.substr(start, end - start);
    start = end + 1;
    heldFolders.emplace_back();
    if (OpenCheckedFolder(path, &heldFolders.back(), refusal) != Check::kPassed) return file;
  }
  if (OpenCheckedFile(location.FilePath(), &file, refusal) != Check::kPassed) file.Close();
  return file;
}
