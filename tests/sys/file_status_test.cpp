/*
 * Tests CFile::GetStatus, CFile::SetStatus and CFileException::OsErrorToCause against what the
 * Win32 file APIs report. Each test starts from a 12-byte file in its own scratch folder. SetTimes
 * writes exact FILETIME tick values, and ReadData reads back the raw attribute data the system
 * holds, so a status value can be compared with the ground truth in both directions. TearDown
 * resets the attributes so the read-only, hidden and system bits a test set are cleared again.
 */
#include "sys/file_status.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sys/handles.h"
#include "tests/common/test_support.h"

namespace {

// 2020-01-01 00:00:00 UTC as FILETIME ticks and as seconds since 1970.
constexpr ULONGLONG kWholeSecondTicks = 132223104000000000ULL;
// This is the same instant as kWholeSecondTicks. 132223104000000000 ticks / 10^7 = 13222310400 s
// since 1601, and 13222310400 − 1577836800 = 11644473600 s between 1601 and 1970.
constexpr __time64_t kWholeSeconds = 1577836800;
// A FILETIME tick is 100 ns, so one second is 10^7 ticks.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;

constexpr DWORD kReadOnlyHiddenSystem =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void SetTimes(const std::string& path, ULONGLONG created, ULONGLONG accessed, ULONGLONG written) {
  UniqueFileHandle file(
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.IsValid());
  const FILETIME c = test::MakeFileTime(created);
  const FILETIME a = test::MakeFileTime(accessed);
  const FILETIME w = test::MakeFileTime(written);
  ASSERT_TRUE(SetFileTime(file.Get(), &c, &a, &w));
}

WIN32_FILE_ATTRIBUTE_DATA ReadData(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  // EXPECT rather than ASSERT because the helper returns a value. On failure, data comes back all
  // zero.
  EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  return data;
}

class FileStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::WriteFileText(path_, "twelve bytes")); }
  void TearDown() override { SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

  test::ScratchFolder scratch_{"fst"};
  const std::string path_ = scratch_.Join("file.inf");
};

TEST_F(FileStatusTest, GetStatusReadsTheFile) {
  // Sub-second parts are cut off: 0.9 s after the whole second still reads
  // as that second.
  SetTimes(path_, kWholeSecondTicks + 1 * kTicksPerSecond, kWholeSecondTicks + 2 * kTicksPerSecond,
           kWholeSecondTicks + 3 * kTicksPerSecond + 9000000);
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path_.c_str(), status));
  // Wine keeps no creation time of its own (it reports the last write time
  // here), so the creation time is compared with what the system reports.
  EXPECT_EQ(status.m_ctime, kWholeSeconds + static_cast<__time64_t>(
                                                (test::Ticks(ReadData(path_).ftCreationTime) -
                                                 kWholeSecondTicks) / kTicksPerSecond));
  EXPECT_EQ(status.m_atime, kWholeSeconds + 2);
  EXPECT_EQ(status.m_mtime, kWholeSeconds + 3);
  // 12 is the length of "twelve bytes", written in SetUp.
  EXPECT_EQ(status.m_size, 12u);
  EXPECT_STREQ(status.m_szFullName, path_.c_str());
  // A new file carries the archive bit (always, under Wine).
  EXPECT_EQ(status.m_attribute, FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FileStatusTest, GetStatusKeepsTheLowSevenAttributeBits) {
  ASSERT_TRUE(SetFileAttributesA(path_.c_str(), kReadOnlyHiddenSystem));
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path_.c_str(), status));
  // 0x01 | 0x02 | 0x04 | 0x20 = 0x27. Every bit lies within the low seven (0x7F), so all are kept,
  // and the same holds for the directory bit 0x10 below.
  EXPECT_EQ(status.m_attribute, kReadOnlyHiddenSystem | FILE_ATTRIBUTE_ARCHIVE);

  ASSERT_TRUE(CFile::GetStatus(scratch_.Path().c_str(), status));
  EXPECT_EQ(status.m_attribute, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileStatusTest, GetStatusOfAMissingFileFailsAndLeavesTheStatusAlone) {
  CFileStatus status;
  // Filling with 0x5A and keeping a byte copy makes any write by a failing GetStatus show up in
  // the memcmp.
  std::memset(&status, 0x5A, sizeof(status));
  CFileStatus untouched;
  std::memcpy(&untouched, &status, sizeof(status));
  EXPECT_FALSE(CFile::GetStatus(scratch_.Join("missing.inf").c_str(), status));
  EXPECT_EQ(std::memcmp(&status, &untouched, sizeof(status)), 0);
}

TEST_F(FileStatusTest, SetStatusWritesTheTimesAndClearsTheAttributes) {
  ASSERT_TRUE(SetFileAttributesA(path_.c_str(), kReadOnlyHiddenSystem));
  CFileStatus status = {};
  status.m_ctime = kWholeSeconds + 10;
  status.m_atime = kWholeSeconds + 20;
  status.m_mtime = kWholeSeconds + 30;
  status.m_attribute = 0;
  // With m_attribute 0, the read-only, hidden and system bits set just before must all be cleared,
  // while the times must land on whole-second ticks: kWholeSecondTicks + 20 × 10^7 and + 30 ×
  // 10^7.
  CFile::SetStatus(path_.c_str(), status);

  const WIN32_FILE_ATTRIBUTE_DATA data = ReadData(path_);
  EXPECT_EQ(data.dwFileAttributes & kReadOnlyHiddenSystem, 0u);
  // The creation time is written too, but Wine does not keep it.
  EXPECT_EQ(test::Ticks(data.ftLastAccessTime), kWholeSecondTicks + 20 * kTicksPerSecond);
  EXPECT_EQ(test::Ticks(data.ftLastWriteTime), kWholeSecondTicks + 30 * kTicksPerSecond);
}

TEST_F(FileStatusTest, SetStatusWritesANonzeroAttributeByte) {
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path_.c_str(), status));
  status.m_attribute = FILE_ATTRIBUTE_HIDDEN;
  // A nonzero attribute is written as given: hidden ends up set, and read-only and system stay
  // clear.
  CFile::SetStatus(path_.c_str(), status);
  EXPECT_EQ(ReadData(path_).dwFileAttributes & kReadOnlyHiddenSystem, FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FileStatusTest, TheStatusReadIsWrittenBackCutToWholeSeconds) {
  // half is 5,000,000 ticks. GetStatus cuts each time to its whole second, so writing the status
  // back moves both times down to exactly kWholeSecondTicks.
  const ULONGLONG half = kTicksPerSecond / 2;
  SetTimes(path_, kWholeSecondTicks + half, kWholeSecondTicks + half, kWholeSecondTicks + half);
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path_.c_str(), status));
  CFile::SetStatus(path_.c_str(), status);
  const WIN32_FILE_ATTRIBUTE_DATA data = ReadData(path_);
  EXPECT_EQ(test::Ticks(data.ftLastAccessTime), kWholeSecondTicks);
  EXPECT_EQ(test::Ticks(data.ftLastWriteTime), kWholeSecondTicks);
}

TEST_F(FileStatusTest, SetStatusOfAFileHeldOpenWithoutSharingRaisesAndChangesNothing) {
  ASSERT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_HIDDEN));
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path_.c_str(), status));
  status.m_attribute = 0;
  // Share mode 0 makes every other open of the file fail with a sharing violation while holder is
  // alive.
  UniqueFileHandle holder(
      CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.IsValid());
  try {
    CFile::SetStatus(path_.c_str(), status);
    // Reached only if SetStatus returns normally. An exception of another type is not caught here
    // and leaves the test.
    ADD_FAILURE() << "no CFileException";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(error.m_strFileName, path_);
  }
  // The hidden bit is still set, so the refused SetStatus changed nothing.
  EXPECT_TRUE(ReadData(path_).dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FileStatusTest, SetStatusOfAMissingFileRaises) {
  const std::string missing = scratch_.Join("missing.inf");
  try {
    // A default status is enough here: the missing file is reported through the exception before
    // any of its values matter.
    CFile::SetStatus(missing.c_str(), CFileStatus{});
    ADD_FAILURE() << "no CFileException";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.m_strFileName, missing);
  }
}

TEST(FileException, CauseOfOsErrors) {
  const struct {
    LONG osError;
    CFileException::Cause cause;
  } cases[] = {
      {ERROR_SUCCESS, CFileException::none},
      {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
      {ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {ERROR_ACCESS_DENIED, CFileException::accessDenied},
      {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
      {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
      {ERROR_DISK_FULL, CFileException::genericException},
  };
  // Each listed OS error maps to its own cause, and ERROR_SUCCESS maps to none. ERROR_DISK_FULL,
  // which has no cause of its own in this table, maps to genericException.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.osError);
    EXPECT_EQ(CFileException::OsErrorToCause(c.osError), c.cause);
  }
}

}  // namespace
