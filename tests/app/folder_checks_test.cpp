/*
 * Tests the deployment-folder checks. CheckProgramFolder takes the program's wide path and a code
 * page, and rejects a folder whose name the code page cannot hold exactly, or whose 8-bit length
 * would push the longest package path past 259 characters. Each case runs under a LogCapture and
 * compares both the exit code and the exact logged line, as built by CodePageLine or TooDeepLine.
 * LongestPathBelowProgramFolder supplies the 40 characters that the depth rule adds to the folder.
 */
#include "app/folder_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace {

using test::LogLine;

const UINT kWestern = 1252;
const UINT kCyrillic = 1251;
const UINT kUtf8 = CP_UTF8;

// C: followed by `length` - 2 characters: a folder path of `length` characters.
std::wstring FolderOfLength(size_t length, wchar_t letter = L'd') {
  // Lengths below 3 leave "C:\" as is; the length excludes the "\setup.exe" that Program appends.
  std::wstring folder = L"C:\\";
  while (folder.size() < length) folder += letter;
  return folder;
}

std::wstring Program(const std::wstring& folder) { return folder + L"\\setup.exe"; }

LogLine CodePageLine(UINT codePage) {
  return {LOG_ERROR,
          "The name of the folder that holds setup.exe has characters that the system code page (" +
              std::to_string(codePage) +
              ") cannot represent, so its packages cannot be opened. Move the deployment folder to "
              "a path of plain letters and digits, such as C:\\Deploy, and run setup.exe again."};
}

LogLine TooDeepLine(size_t folderLength) {
  // 41 is the separator plus the 40-character longest file: a folder of 218 reaches 259 and is
  // accepted, while 219 reaches 260 and is refused.
  return {LOG_ERROR, "The folder that holds setup.exe is too deep: its path is " +
                         std::to_string(folderLength) +
                         " characters long, so the paths of its packages would reach " +
                         std::to_string(folderLength + 41) +
                         " characters, more than the limit of 259. Move the deployment folder to "
                         "a shorter path, such as C:\\Deploy, and run setup.exe again."};
}

TEST(FolderChecks, TheLongestPathIsTheLongestPackageOrLibraryBesideTheProgram) {
  // Every file a run opens below its folder.
  const char* files[] = {"Deployment\\dotnetfx.exe",
                         "Deployment\\vcredist_x86_v8_0_61001.exe",
                         "Deployment\\vcredist_x86.exe",
                         "Deployment\\vc90redist_x86.exe",
                         "Deployment\\vcredist_x86_v10_0_40219.exe",
                         "Driver\\Phone_K_USB_Driver_v3.8.0.msi",
                         "Driver\\Phone_R_USB_Driver_v1.2.0.msi",
                         "Driver\\Phone_Velto_USB_Driver_v1.4.0.msi",
                         "QEVZU_v6.2.8.ms_",
                         "TallyxDll.dll"};
  // The list has to follow every file a run opens; the longest of them, the Velto driver path, has
  // 40 characters.
  size_t longest = 0;
  for (const char* file : files) longest = std::max(longest, std::strlen(file));
  EXPECT_EQ(LongestPathBelowProgramFolder(), longest);
  EXPECT_EQ(longest, 40u);
}

TEST(FolderChecks, FolderNamesMustSurviveTheCodePage) {
  const struct {
    const char* what;
    std::wstring folder;
    UINT codePage;
    bool usable;
  } cases[] = {
      {"plain letters", L"C:\\deploy\\x", kWestern, true},
      {"accented letter of the code page", L"C:\\d\u00e9ploiement", kWestern, true},
      {"Cyrillic letter, Western code page", L"C:\\deploy\\\u0416x", kWestern, false},
      {"Cyrillic letter, Cyrillic code page", L"C:\\deploy\\\u0416x", kCyrillic, true},
      {"Cyrillic letter, UTF-8", L"C:\\deploy\\\u0416x", kUtf8, true},
      {"letter the code page fits only by best fit", L"C:\\\u0100bc", kWestern, false},
      {"Chinese letters, UTF-8", L"C:\\\u90e8\u7f72", kUtf8, true},
      {"Chinese letters, Cyrillic code page", L"C:\\\u90e8\u7f72", kCyrillic, false},
  };
  // The best-fit case expects an approximate mapping to count as unrepresentable, while UTF-8
  // accepts every letter tried.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    const int result = CheckProgramFolder(Program(c.folder), c.codePage);
    EXPECT_EQ(result, c.usable ? 0 : kExitFolderNameNotInCodePage);
    EXPECT_EQ(log.Lines(), c.usable ? std::vector<LogLine>{}
                                    : std::vector<LogLine>{CodePageLine(c.codePage)});
  }
}

TEST(FolderChecks, TheLongestPackagePathMayHave259Characters) {
  const struct {
    size_t folderLength;
    bool usable;
  } cases[] = {{3, true}, {218, true}, {219, false}, {246, false}, {300, false}};
  // The lengths straddle the limit: 218 is the last accepted and 219 the first refused, and the
  // refused lines carry the folder's own length.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folderLength);
    test::LogCapture log;
    const int result = CheckProgramFolder(Program(FolderOfLength(c.folderLength)), kWestern);
    EXPECT_EQ(result, c.usable ? 0 : kExitFolderTooDeep);
    EXPECT_EQ(log.Lines(), c.usable ? std::vector<LogLine>{}
                                    : std::vector<LogLine>{TooDeepLine(c.folderLength)});
  }
}

// The 8-bit path is what the buffers hold: under UTF-8 a Cyrillic letter
// takes two of their places.
TEST(FolderChecks, DepthIsCountedInTheCodePage) {
  // In the Cyrillic code page each letter is one byte, so 120 + 41 = 161 passes; in UTF-8 each
  // takes two, 3 + 234 = 237, and 237 + 41 = 278 exceeds 259.
  const std::wstring folder = FolderOfLength(120, L'\u0416');  // "C:\" and 117 letters
  test::LogCapture log;
  EXPECT_EQ(CheckProgramFolder(Program(folder), kCyrillic), 0);
  EXPECT_EQ(CheckProgramFolder(Program(folder), kUtf8), kExitFolderTooDeep);
  // Only the UTF-8 call logs, and its line reports the byte count, 237, not the 120 wide
  // characters.
  EXPECT_EQ(log.Lines(), std::vector<LogLine>{TooDeepLine(3 + 2 * 117)});
}

TEST(FolderChecks, AFolderThatFailsBothChecksIsReportedForItsName) {
  test::LogCapture log;
  // The 300-character Cyrillic path fails both checks, but only the name line is logged and only
  // the name code returned.
  EXPECT_EQ(CheckProgramFolder(Program(FolderOfLength(300, L'\u0416')), kWestern),
            kExitFolderNameNotInCodePage);
  EXPECT_EQ(log.Lines(), std::vector<LogLine>{CodePageLine(kWestern)});
}

TEST(FolderChecks, ThisProgramsFolderIsUsable) {
  test::LogCapture log;
  // Expects the running test program's own placement to pass, so a build folder that is too deep
  // or named outside the code page fails here.
  EXPECT_EQ(CheckDeploymentFolder(), 0);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
