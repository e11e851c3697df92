/*
 * Checks OpenFingerprintedFile, which opens a file only when its path and its bytes match a
 * fingerprint built into this test program. On a mismatch it returns a Win32 error code, and it
 * gives back a valid handle only on success. The fixture writes Known.bin into the "fingerprinted"
 * folder beside the program before each test and restores it afterwards. One test runs a table of
 * paths and contents through the call. The other checks what the returned handle lets other
 * openers do while it is held.
 */
#include "sys/fingerprints.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/handles.h"
#include "tests/common/test_support.h"

// This test program carries one fingerprint, written in after linking by the
// deployment script's writer (see CMakeLists.txt): "fingerprinted\Known.bin"
// beside the program, holding kKnownContent.

namespace {

// The text of fingerprinted_known.txt.
const char kKnownContent[] = "fingerprinted file\n";

class FingerprintsTest : public ::testing::Test {
 protected:
  // HasPackageFingerprints is asserted first, so a build without the fingerprint fails every test
  // with that message instead of an unexplained hash mismatch.
  void SetUp() override {
    ASSERT_TRUE(HasPackageFingerprints()) << "the build did not write the fingerprint in";
    ASSERT_TRUE(test::WriteFileText(known_, kKnownContent));
  }
  // Removes what a test may have created or renamed and rewrites Known.bin, so a case that changed
  // the file cannot leak into the next test.
  void TearDown() override {
    DeleteFileA(unlisted_.c_str());
    DeleteFileA(moved_.c_str());
    test::WriteFileText(known_, kKnownContent);
  }

  const std::string folder_ = test::ModuleFolder() + "\\fingerprinted";
  const std::string known_ = folder_ + "\\Known.bin";
  const std::string unlisted_ = folder_ + "\\Unlisted.bin";
  const std::string moved_ = folder_ + "\\Moved.bin";
};

// Path matching ignores letter case. Any change to the bytes, any other name or any other folder
// gives ERROR_INVALID_IMAGE_HASH, and a missing file gives ERROR_FILE_NOT_FOUND. Cases with write
// false rely on what is already on disk: Known.bin as restored, or nothing for Missing.bin.
TEST_F(FingerprintsTest, OnlyTheFingerprintedBytesAtTheirPathPass) {
  test::ScratchFolder elsewhere("fp");
  struct Case {
    const char* what;
    std::string path;
    std::string content;  // written to `path` first; null-free text
    bool write;
    DWORD expected;
  } cases[] = {
      {"the file it was made with", known_, kKnownContent, true, ERROR_SUCCESS},
      {"path in other letter case", test::ModuleFolder() + "\\FINGERPRINTED\\known.BIN",
       kKnownContent, false, ERROR_SUCCESS},
      {"one byte changed, same size", known_, "fingerprinted filE\n", true,
       ERROR_INVALID_IMAGE_HASH},
      {"bytes appended", known_, std::string(kKnownContent) + "x", true, ERROR_INVALID_IMAGE_HASH},
      {"cut short", known_, "fingerprinted", true, ERROR_INVALID_IMAGE_HASH},
      {"same bytes, no fingerprint for that name", unlisted_, kKnownContent, true,
       ERROR_INVALID_IMAGE_HASH},
      {"same bytes outside the program's folder", elsewhere.Join("Known.bin"), kKnownContent, true,
       ERROR_INVALID_IMAGE_HASH},
      {"missing", folder_ + "\\Missing.bin", "", false, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.write) {
      ASSERT_TRUE(test::WriteFileText(c.path, c.content));
    }
    UniqueFileHandle file;
    EXPECT_EQ(OpenFingerprintedFile(c.path, file), c.expected);
    // The handle is valid exactly when the result is ERROR_SUCCESS, so no failure path leaves an
    // open handle behind.
    EXPECT_EQ(file.IsValid(), c.expected == ERROR_SUCCESS);
    file.Close();
    // The handle is closed first so that rewriting Known.bin is not refused. The rewrite undoes
    // the content changes some cases make before the next case runs.
    ASSERT_TRUE(test::WriteFileText(known_, kKnownContent));
  }
}

TEST_F(FingerprintsTest, HeldFileCanBeReadButNotWrittenDeletedOrRenamed) {
  UniqueFileHandle held;
  ASSERT_EQ(OpenFingerprintedFile(known_, held), static_cast<DWORD>(ERROR_SUCCESS));

  // This reader asks only for read access and allows reading and deleting, so it must be let in
  // while the fingerprinted handle is held.
  UniqueFileHandle reader(CreateFileA(known_.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
  EXPECT_TRUE(reader.IsValid()) << "a reader is refused: " << GetLastError();
  reader.Close();

  // The writer shares everything, so its refusal comes only from the share mode of the held
  // handle, which does not allow writing.
  UniqueFileHandle writer(CreateFileA(known_.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.IsValid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A rename and a delete are refused the same way, with ERROR_SHARING_VIOLATION, because the held
  // handle does not share delete access.
  EXPECT_FALSE(MoveFileA(known_.c_str(), moved_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA(known_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // Once the handle is closed, the rename succeeds. Moving the file back leaves Known.bin in place
  // for TearDown and for later tests.
  held.Close();
  EXPECT_TRUE(MoveFileA(known_.c_str(), moved_.c_str())) << GetLastError();
  EXPECT_TRUE(MoveFileA(moved_.c_str(), known_.c_str())) << GetLastError();
}

}  // namespace
