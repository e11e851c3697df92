/*
 * Checks HashFileSha256 against SHA-256 digests of files written to a scratch folder. The inputs
 * are an empty file, a short text, and a patterned file larger than several reads. It also checks
 * that a handle without read access returns the read's error code and leaves the caller's digest
 * untouched. Hex renders a digest as lowercase text so it can be compared with the sha256sum form
 * stored in each case.
 */
#include "sys/file_hash.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/handles.h"
#include "tests/common/test_support.h"

namespace {

std::string Hex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : digest) {
    // High nibble first, then low nibble, so the byte 0xAB becomes "ab".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

struct HashCase {
  const char* what;
  std::string content;
  const char* sha256;  // as sha256sum prints it
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Bytes run from 0 to 250 and then repeat. Since 251 divides no power of two, the repeat never
  // lines up with a power-of-two read boundary.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST(FileHashTest, DigestsEqualSha256sums) {
  const HashCase cases[] = {
      {"empty file", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Two and a half reads, so the pass crosses read boundaries.
      {"2.5 MiB and 7 bytes", Pattern(5 * 512 * 1024 + 7),
       "ffe7fe4b5e2866a0433ec4ae27932c3f50ef8b8ff5b4aa4bc3808aaf8bd2dd70"},
  };
  test::ScratchFolder scratch("fh");
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch.Join("file.bin");
    ASSERT_TRUE(test::WriteFileText(path, c.content));
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.IsValid());
    // Zero-filled so that a failed hash cannot compare equal by chance.
    Sha256Digest digest{};
    ASSERT_EQ(HashFileSha256(file.Get(), digest), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Hex(digest), c.sha256);
  }
}

TEST(FileHashTest, UnreadableHandleGivesTheReadErrorAndLeavesTheDigest) {
  test::ScratchFolder scratch("fh");
  const std::string path = scratch.Join("file.bin");
  ASSERT_TRUE(test::WriteFileText(path, "abc"));
  // Opened for writing only: every read fails.
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  ASSERT_TRUE(file.IsValid());
  Sha256Digest digest{};
  // Filled with 0xAB so that any write by the hash call would show. The first byte and the last
  // byte (index 31 of 32) are checked.
  digest.fill(0xAB);
  EXPECT_EQ(HashFileSha256(file.Get(), digest), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(digest[0], 0xAB);
  EXPECT_EQ(digest[31], 0xAB);
}

}  // namespace
