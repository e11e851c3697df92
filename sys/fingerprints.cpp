#include "sys/fingerprints.h"

#include <shlwapi.h>

#include <utility>

#include "sys/file_hash.h"

namespace {

constexpr int kMaxEntries = 16;
constexpr int kPathBytes = 96;

struct FingerprintEntry {
  char relativePath[kPathBytes];
  BYTE sha256[32];
};

struct FingerprintTable {
  char marker[16];
  DWORD count;
  DWORD reserved;
  FingerprintEntry entries[kMaxEntries];
};
static_assert(sizeof(FingerprintEntry) == 128, "entry layout that the script writes");
static_assert(sizeof(FingerprintTable) == 24 + kMaxEntries * 128,
              "table layout that the script writes");

// Filled in the file, after linking, by the deployment script. Volatile, so
// that the compiler reads what the file holds rather than folding the zeros
// it was compiled with; `used` and the reads below keep it in the program.
__attribute__((used, section(".fprints"))) const volatile FingerprintTable g_fingerprints = {
    "SetupDigests/v1", 0, 0, {}};

DWORD EntriesInUse() {
  const DWORD count = g_fingerprints.count;
  return count < kMaxEntries ? count : kMaxEntries;
}

// `path` relative to the executable's folder; false when it lies elsewhere.
bool RelativeToModule(const std::string& path, std::string& relative) {
  char folder[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !PathRemoveFileSpecA(folder)) return false;
  PathRemoveBackslashA(folder);
  const size_t folderLength = static_cast<size_t>(lstrlenA(folder));
  if (path.size() <= folderLength + 1 || path[folderLength] != '\\') return false;
  if (lstrcmpiA(path.substr(0, folderLength).c_str(), folder) != 0) return false;
  relative = path.substr(folderLength + 1);
  return true;
}

bool FindFingerprint(const std::string& path, Sha256Digest& digest) {
  std::string relative;
  if (!RelativeToModule(path, relative)) return false;
  const DWORD count = EntriesInUse();
  for (DWORD i = 0; i < count; ++i) {
    const volatile FingerprintEntry& entry = g_fingerprints.entries[i];
    char name[kPathBytes] = {};
    for (int c = 0; c < kPathBytes - 1; ++c) name[c] = entry.relativePath[c];
    // The file system ignores letter case, and so does the lookup.
    if (lstrcmpiA(name, relative.c_str()) != 0) continue;
    for (size_t b = 0; b < digest.size(); ++b) digest[b] = entry.sha256[b];
    return true;
  }
  return false;
}

}  // namespace

bool HasPackageFingerprints() { return g_fingerprints.count != 0; }

DWORD OpenFingerprintedFile(const std::string& path, UniqueFileHandle& file) {
  // Sharing for reading only: while the handle is open, no one can open the
  // file for writing or for deletion (which renaming needs).
  UniqueFileHandle opened(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!opened.IsValid()) return GetLastError();
  Sha256Digest expected;
  if (!FindFingerprint(path, expected)) return ERROR_INVALID_IMAGE_HASH;
  Sha256Digest actual;
  const DWORD error = HashFileSha256(opened.Get(), actual);
  if (error != ERROR_SUCCESS) return error;
  if (actual != expected) return ERROR_INVALID_IMAGE_HASH;
  file = std::move(opened);
  return ERROR_SUCCESS;
}
