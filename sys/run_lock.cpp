#include "sys/run_lock.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "diag/error_names.h"
#include "diag/logger.h"
#include "sys/later_windows.h"

namespace {

const wchar_t kBoundaryName[] = L"Tallyx.Setup";
const wchar_t kNamespaceAlias[] = L"Tallyx.Setup";
const wchar_t kNamespaceMutex[] = L"Tallyx.Setup\\Run";
const char kNamespaceMutexName[] = "Tallyx.Setup\\Run";
const wchar_t kGlobalMutex[] = L"Global\\Tallyx.Setup.Run";
const char kGlobalMutexName[] = "Global\\Tallyx.Setup.Run";

// Owned by Administrators (as no plain user can make it), full control for
// SYSTEM and Administrators and nobody else, nothing inherited.
const char kAdministratorsOnly[] = "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

class AdministratorsOnly {
 public:
  AdministratorsOnly() : attributes_(), descriptor_(nullptr), error_(ERROR_SUCCESS) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            kAdministratorsOnly, SDDL_REVISION_1, &descriptor_, nullptr)) {
      error_ = GetLastError();
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  ~AdministratorsOnly() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  AdministratorsOnly(const AdministratorsOnly&) = delete;
  AdministratorsOnly& operator=(const AdministratorsOnly&) = delete;

  DWORD Error() const { return error_; }
  SECURITY_ATTRIBUTES* Get() { return &attributes_; }

 private:
  SECURITY_ATTRIBUTES attributes_;
  PSECURITY_DESCRIPTOR descriptor_;
  DWORD error_;
};

// Windows Vista and later: the mutex in the namespace that only members of
// Administrators can create. False where that cannot be had (why does not
// matter: Wine's stub fails without saying), and the fallback is taken.
bool OpenNamespaceMutex(SECURITY_ATTRIBUTES* attributes, HANDLE& privateNamespace,
                        UniqueHandleNull& mutex) {
  HANDLE boundary = CreateBoundaryDescriptorOrFail(kBoundaryName);
  if (boundary == nullptr) return false;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
      AddSidToBoundaryDescriptorOrFail(&boundary, administrators)) {
    privateNamespace = CreatePrivateNamespaceOrFail(attributes, boundary, kNamespaceAlias);
    if (privateNamespace == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      privateNamespace = OpenPrivateNamespaceOrFail(boundary, kNamespaceAlias);
    }
  }
  DeleteBoundaryDescriptorIfAny(boundary);
  if (privateNamespace == nullptr) return false;
  mutex.Reset(CreateMutexW(attributes, FALSE, kNamespaceMutex));
  if (mutex.IsValid()) return true;
  ClosePrivateNamespaceIfAny(privateNamespace);
  privateNamespace = nullptr;
  return false;
}

// The owner of `object` as SID text when it is neither SYSTEM nor
// Administrators, else empty. 0, or the error of the query.
DWORD ForeignOwner(HANDLE object, std::string& foreign) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                      &owner, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  if (!IsWellKnownSid(owner, WinLocalSystemSid) &&
      !IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    char* text = nullptr;
    foreign = ConvertSidToStringSidA(owner, &text) ? text : "an unreadable SID";
    if (text != nullptr) LocalFree(text);
  }
  LocalFree(descriptor);
  return ERROR_SUCCESS;
}

void WarnUnguarded(const char* name, DWORD error) {
  WriteLogF(LOG_WARNING, "Take run lock '%s' fails, last error: %s. Setup runs without it.", name,
            GetSystemErrorName(static_cast<int>(error)).c_str());
}

// Windows XP, and wherever the namespace cannot be had. False, after one
// warning, when the object of that name cannot be opened or was not made by
// an elevated run: a plain user's object must not decide whether we run.
bool OpenGlobalMutex(SECURITY_ATTRIBUTES* attributes, UniqueHandleNull& mutex) {
  mutex.Reset(CreateMutexW(attributes, FALSE, kGlobalMutex));
  if (!mutex.IsValid()) {
    WarnUnguarded(kGlobalMutexName, GetLastError());
    return false;
  }
  std::string foreign;
  const DWORD error = ForeignOwner(mutex.Get(), foreign);
  if (error != ERROR_SUCCESS) {
    WarnUnguarded(kGlobalMutexName, error);
  } else if (!foreign.empty()) {
    WriteLogF(LOG_WARNING,
              "Run lock '%s' is owned by %s, not by SYSTEM or Administrators. "
              "Setup runs without it.",
              kGlobalMutexName, foreign.c_str());
  } else {
    return true;
  }
  mutex.Close();
  return false;
}

}  // namespace

RunLock::RunLock() : privateNamespace_(nullptr), held_(false) {}

RunLock::~RunLock() {
  if (held_) ReleaseMutex(mutex_.Get());
  mutex_.Close();
  ClosePrivateNamespaceIfAny(privateNamespace_);
}

DWORD RunLock::Take() {
  AdministratorsOnly attributes;
  if (attributes.Error() != ERROR_SUCCESS) {
    WarnUnguarded(kGlobalMutexName, attributes.Error());
    return ERROR_SUCCESS;
  }
  const char* name = kNamespaceMutexName;
  if (!OpenNamespaceMutex(attributes.Get(), privateNamespace_, mutex_)) {
    name = kGlobalMutexName;
    if (!OpenGlobalMutex(attributes.Get(), mutex_)) return ERROR_SUCCESS;
  }
  switch (WaitForSingleObject(mutex_.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // the run that held it ended without letting go
      held_ = true;
      return ERROR_SUCCESS;
    case WAIT_TIMEOUT:
      return ERROR_INSTALL_ALREADY_RUNNING;
    default:
      WarnUnguarded(name, GetLastError());
      return ERROR_SUCCESS;
  }
}
