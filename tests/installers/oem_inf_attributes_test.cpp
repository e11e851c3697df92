#include "installers/oem_inf_attributes.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "sys/paths.h"
#include "tests/common/test_support.h"
#include "tests/installers/staging.h"

namespace {

using test::Error;
using test::Info;
using test::LogLine;
using ::testing::Contains;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Not;

// A file as the fake status functions below present it.
struct FakeFile {
  BOOL readable;
  BYTE attribute;
  LONG updateError;  // raised by the update when nonzero
};

FakeFile g_fakeFile;
std::vector<CFileStatus> g_fakeUpdates;

BOOL FakeQuery(const char* fileName, CFileStatus& status) {
  if (!g_fakeFile.readable) return FALSE;
  status = CFileStatus{};
  status.m_ctime = 1000000001;
  status.m_atime = 1000000002;
  status.m_mtime = 1000000003;
  status.m_size = 7;
  status.m_attribute = g_fakeFile.attribute;
  lstrcpynA(status.m_szFullName, fileName, MAX_PATH);
  return TRUE;
}

void FakeUpdate(const char* fileName, const CFileStatus& status) {
  if (g_fakeFile.updateError != 0) CFileException::ThrowOsError(g_fakeFile.updateError, fileName);
  g_fakeUpdates.push_back(status);
}

// The decision for one file, over fake status functions: Wine reports the
// archive bit on every file, so a file without attributes exists only here.
TEST(ClearFileAttributes, WritesBackOnlyFilesThatCarryAnAttribute) {
  const struct {
    const char* what;
    FakeFile file;
    bool updated;
    std::vector<LogLine> lines;
  } cases[] = {
      {"unreadable (missing)", {FALSE, 0x01, 0}, false, {}},
      {"no attribute", {TRUE, 0x00, 0}, false, {}},
      {"archive only", {TRUE, FILE_ATTRIBUTE_ARCHIVE, 0}, true,
       {Info("Remove attribute of file: oem7.inf")}},
      {"read-only, hidden, system", {TRUE, 0x07, 0}, true,
       {Info("Remove attribute of file: oem7.inf")}},
      {"update raises", {TRUE, 0x21, ERROR_SHARING_VIOLATION}, false,
       {Error("Remove attribute of file: oem7.inf fails, last error: ERROR_SHARING_VIOLATION.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_fakeFile = c.file;
    g_fakeUpdates.clear();
    test::LogCapture log;
    ClearFileAttributes("C:\\windows\\inf\\oem7.inf", &FakeQuery, &FakeUpdate);
    EXPECT_EQ(log.Lines(), c.lines);
    ASSERT_EQ(g_fakeUpdates.size(), c.updated ? 1u : 0u);
    if (c.updated) {
      EXPECT_EQ(g_fakeUpdates[0].m_attribute, 0);
      EXPECT_EQ(g_fakeUpdates[0].m_ctime, 1000000001);
      EXPECT_EQ(g_fakeUpdates[0].m_atime, 1000000002);
      EXPECT_EQ(g_fakeUpdates[0].m_mtime, 1000000003);
    }
  }
}

// 2020-01-01 00:00:00 UTC, and half a second after it.
constexpr ULONGLONG kWholeSecondTicks = 132223104000000000ULL;
constexpr ULONGLONG kHalfSecondTicks = 5000000ULL;

// Driver setup files in the Windows "inf" folder, created for a test and
// removed afterwards. Names carry the process id, away from real ones.
class InfFiles {
 public:
  InfFiles() : folder_(GetWindowsDirectoryPath("inf")) {}
  ~InfFiles() {
    for (const std::string& path : paths_) test::RemovePath(path);
  }
  InfFiles(const InfFiles&) = delete;
  InfFiles& operator=(const InfFiles&) = delete;

  // Creates "<stem><pid><extension>" with `attributes` and all three times
  // half a second after a whole second; returns its bare name.
  std::string Add(const std::string& stem, const std::string& extension, DWORD attributes) {
    const std::string name = stem + std::to_string(GetCurrentProcessId()) + extension;
    const std::string path = AppendPath(folder_, name);
    paths_.push_back(path);
    EXPECT_TRUE(test::WriteFileText(path, "[Version]\r\n"));
    {
      UniqueFileHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
      const FILETIME time = test::MakeFileTime(kWholeSecondTicks + kHalfSecondTicks);
      EXPECT_TRUE(SetFileTime(file.Get(), &time, &time, &time));
    }
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes));
    return name;
  }

  std::string Path(const std::string& name) const { return AppendPath(folder_, name); }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

size_t PositionOf(const std::vector<LogLine>& lines, const LogLine& line) {
  return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

TEST(ClearOemInfAttributes, ClearsEverySetupFileAndItsCompanion) {
  InfFiles files;
  const std::string inf = files.Add("oemclear", ".inf", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::string pnf = files.Add("oemclear", ".pnf", FILE_ATTRIBUTE_SYSTEM);
  const std::string lone = files.Add("oemlone", ".inf", FILE_ATTRIBUTE_HIDDEN);
  files.Add("notoem", ".inf", FILE_ATTRIBUTE_HIDDEN);  // does not match "oem*.inf"
  test::LogCapture log;
  ClearOemInfAttributes();

  const std::vector<LogLine> lines = log.Lines();
  const size_t infLine = PositionOf(lines, Info("Remove attribute of file: " + inf));
  ASSERT_LT(infLine, lines.size());
  EXPECT_EQ(PositionOf(lines, Info("Remove attribute of file: " + pnf)), infLine + 1);
  EXPECT_THAT(lines, Contains(Info("Remove attribute of file: " + lone)));
  // The missing companion of the lone file is passed over silently.
  EXPECT_THAT(lines, Not(Contains(Field(&LogLine::text, HasSubstr(RenameExtension(lone, ".pnf"))))));
  EXPECT_THAT(lines, Not(Contains(Field(&LogLine::level, LOG_ERROR))));

  for (const std::string& name : {inf, pnf, lone}) {
    SCOPED_TRACE(name);
    const std::string path = files.Path(name);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
    // The times are kept, cut to whole seconds (Wine keeps no creation
    // time of its own).
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(test::Ticks(data.ftLastAccessTime), kWholeSecondTicks);
    EXPECT_EQ(test::Ticks(data.ftLastWriteTime), kWholeSecondTicks);
  }
  EXPECT_TRUE(GetFileAttributesA(files.Path("notoem" + std::to_string(GetCurrentProcessId()) +
                                            ".inf").c_str()) &
              FILE_ATTRIBUTE_HIDDEN);
}

// A file that another program holds open without sharing cannot get its
// status written; the pass reports it and goes on with the next file.
TEST(ClearOemInfAttributes, AFileHeldOpenIsReportedAndPassedOver) {
  InfFiles files;
  const std::string inf = files.Add("oemheld", ".inf", FILE_ATTRIBUTE_HIDDEN);
  const std::string pnf = files.Add("oemheld", ".pnf", FILE_ATTRIBUTE_HIDDEN);
  UniqueFileHandle holder(
      CreateFileA(files.Path(inf).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.IsValid());
  test::LogCapture log;
  ClearOemInfAttributes();

  const std::vector<LogLine> lines = log.Lines();
  const size_t failure = PositionOf(
      lines, Error("Remove attribute of file: " + inf + " fails, last error: ERROR_SHARING_VIOLATION."));
  ASSERT_LT(failure, lines.size());
  EXPECT_EQ(PositionOf(lines, Info("Remove attribute of file: " + pnf)), failure + 1);
  EXPECT_THAT(lines, Not(Contains(Info("Remove attribute of file: " + inf))));
  EXPECT_TRUE(GetFileAttributesA(files.Path(inf).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(GetFileAttributesA(files.Path(pnf).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
