#include "sys/file_hash.h"

#include <wincrypt.h>

#include <memory>
#include <new>

#include "sys/handles.h"

// Windows XP SP3 has SHA-256 in its AES provider; the headers show the name
// only to builds aimed at SP3 and later.
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

namespace {

// Large reads keep the pass cheap; the buffer is the only copy of the bytes.
constexpr DWORD kReadSize = 1024 * 1024;

struct CryptProviderTraits {
  using Type = HCRYPTPROV;
  static Type Invalid() { return 0; }
  static void Close(Type provider) { CryptReleaseContext(provider, 0); }
};

struct CryptHashTraits {
  using Type = HCRYPTHASH;
  static Type Invalid() { return 0; }
  static void Close(Type hash) { CryptDestroyHash(hash); }
};

}  // namespace

DWORD HashFileSha256(HANDLE file, Sha256Digest& digest) {
  // No provider name: on XP SP3 the AES provider carries "(Prototype)" in its
  // name, on later Windows it does not; the type's default is right on both.
  UniqueHandle<CryptProviderTraits> provider;
  if (!CryptAcquireContextA(provider.Put(), nullptr, nullptr, PROV_RSA_AES,
                            CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
    return GetLastError();
  }
  UniqueHandle<CryptHashTraits> hash;
  if (!CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, hash.Put())) return GetLastError();

  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kReadSize]);
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  for (;;) {
    DWORD bytesRead = 0;
    if (!ReadFile(file, buffer.get(), kReadSize, &bytesRead, nullptr)) return GetLastError();
    if (bytesRead == 0) break;
    if (!CryptHashData(hash.Get(), buffer.get(), bytesRead, 0)) return GetLastError();
  }

  Sha256Digest value;
  DWORD size = static_cast<DWORD>(value.size());
  if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, value.data(), &size, 0)) return GetLastError();
  if (size != value.size()) return ERROR_INVALID_DATA;
  digest = value;
  return ERROR_SUCCESS;
}
