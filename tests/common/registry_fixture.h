// Registry helpers for tests: scratch keys under HKEY_CURRENT_USER, a
// redirect of a predefined root (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT) to
// such a key so that code with fixed paths works on scratch data, seeding
// from a table, and a read-only DACL for access-denied cases. Header-only.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// One key or value to create. The key is created with its parents; with a
// null valueName nothing else is set.
struct RegistrySeed {
  std::string keyPath;
  const char* valueName;
  DWORD type;
  std::string data;  // the value's bytes as stored
};

inline RegistrySeed SeedKey(const std::string& keyPath) { return {keyPath, nullptr, REG_NONE, {}}; }

// A REG_SZ value stored with its terminating zero.
inline RegistrySeed SeedText(const std::string& keyPath, const char* name, const std::string& text) {
  return {keyPath, name, REG_SZ, std::string(text.c_str(), text.size() + 1)};
}

inline RegistrySeed SeedBytes(const std::string& keyPath, const char* name, DWORD type,
                              const std::string& bytes) {
  return {keyPath, name, type, bytes};
}

inline std::string DwordBytes(DWORD value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline void SeedRegistry(HKEY root, const std::vector<RegistrySeed>& seeds) {
  for (const RegistrySeed& seed : seeds) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, seed.keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS)
        << seed.keyPath;
    LONG result = ERROR_SUCCESS;
    if (seed.valueName != nullptr) {
      result = RegSetValueExA(key, seed.valueName, 0, seed.type,
                              reinterpret_cast<const BYTE*>(seed.data.data()),
                              static_cast<DWORD>(seed.data.size()));
    }
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS) << seed.keyPath << " " << seed.valueName;
  }
}

inline bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

struct RawValue {
  LONG result = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::string data;
};

inline RawValue ReadRawValue(HKEY root, const std::string& path, const char* name) {
  RawValue value;
  HKEY key = nullptr;
  value.result = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (value.result != ERROR_SUCCESS) return value;
  BYTE buffer[4096] = {};
  DWORD size = sizeof(buffer);
  value.result = RegQueryValueExA(key, name, nullptr, &value.type, buffer, &size);
  RegCloseKey(key);
  if (value.result == ERROR_SUCCESS) value.data.assign(reinterpret_cast<char*>(buffer), size);
  return value;
}

inline DWORD CountValues(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return count;
}

// A new key "Software\SetupTests\<process>_<n>" under HKEY_CURRENT_USER,
// deleted with everything below it by the destructor.
class ScratchKey {
 public:
  ScratchKey() {
    static int counter = 0;
    path_ = "Software\\SetupTests\\" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~ScratchKey() {
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SetupTests");  // only once empty
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  HKEY Get() const { return key_; }
  const std::string& Path() const { return path_; }  // below HKEY_CURRENT_USER

 private:
  std::string path_;
  HKEY key_ = nullptr;
};

// While it lives, the process's `root` (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)
// is a fresh scratch key: paths under the root reach only scratch data.
class RedirectedRoot {
 public:
  explicit RedirectedRoot(HKEY root) : root_(root) {
    EXPECT_EQ(RegOverridePredefKey(root_, scratch_.Get()), ERROR_SUCCESS);
  }
  ~RedirectedRoot() { RegOverridePredefKey(root_, nullptr); }
  RedirectedRoot(const RedirectedRoot&) = delete;
  RedirectedRoot& operator=(const RedirectedRoot&) = delete;

  const ScratchKey& Scratch() const { return scratch_; }

 private:
  HKEY root_;
  ScratchKey scratch_;  // outlives the redirect: destroyed after it is undone
};

// While it lives, the key `path` under `root` grants only read access, so an
// open that asks for KEY_ALL_ACCESS fails with ERROR_ACCESS_DENIED. The former
// DACL is restored through a handle opened before the change.
class ReadOnlyKeyDacl {
 public:
  ReadOnlyKeyDacl(HKEY root, const std::string& path) {
    EXPECT_EQ(RegOpenKeyExA(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key_),
              ERROR_SUCCESS);
    DWORD size = 0;
    RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    EXPECT_EQ(RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size),
              ERROR_SUCCESS);

    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    std::vector<BYTE> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    PACL readOnly = reinterpret_cast<PACL>(acl.data());
    InitializeAcl(readOnly, static_cast<DWORD>(acl.size()), ACL_REVISION);
    AddAccessAllowedAce(readOnly, ACL_REVISION, KEY_READ, everyone);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, readOnly, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    FreeSid(everyone);
  }
  ~ReadOnlyKeyDacl() {
    RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
    RegCloseKey(key_);
  }
  ReadOnlyKeyDacl(const ReadOnlyKeyDacl&) = delete;
  ReadOnlyKeyDacl& operator=(const ReadOnlyKeyDacl&) = delete;

 private:
  HKEY key_ = nullptr;
  std::vector<BYTE> saved_;
};

}  // namespace test
