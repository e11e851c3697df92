/*
 * Checks the path helpers against tables of inputs with expected results, and at the MAX_PATH
 * (260) boundary. The helpers cover joining a base and a relative part, taking the parent,
 * swapping an extension, resolving against the executable's or the Windows folder, and listing
 * matching files. An empty string is both the answer for empty input and the result the helpers
 * give when the answer would not fit. The tests expect 259 characters to pass and 260 to be
 * refused rather than cut. Each table row runs under SCOPED_TRACE, so a failure names its inputs.
 */
#include "sys/paths.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"

namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// One table row. GetParentPath cases leave `second` empty, and RenameExtension uses it for the new
// extension.
struct PathCase {
  std::string first;
  std::string second;
  std::string expected;
};

// A path of exactly `length` characters: "C:\" and then name characters.
std::string PathOfLength(size_t length) { return "C:\\" + std::string(length - 3, 'a'); }

// A separator goes in only between two non-empty parts, and a base's trailing one is not doubled.
// An empty relative part drops the base's trailing separator, except on a drive root, where "C:\"
// stays whole.
TEST(AppendPath, JoinsFromTable) {
  const PathCase cases[] = {
      {"", "", ""},
      {"", "Driver", "Driver"},
      {"C:\\Setup", "Driver", "C:\\Setup\\Driver"},
      {"C:\\Setup\\", "Driver", "C:\\Setup\\Driver"},
      {"C:\\Setup", "Driver\\usb.msi", "C:\\Setup\\Driver\\usb.msi"},
      {"C:\\Setup\\", "", "C:\\Setup"},
      {"C:\\Setup", "", "C:\\Setup"},
      {"C:\\", "", "C:\\"},
      {"C:\\", "inf", "C:\\inf"},
      {"Deployment", "dotnetfx.exe", "Deployment\\dotnetfx.exe"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("base '" + c.first + "' relative '" + c.second + "'");
    EXPECT_EQ(AppendPath(c.first, c.second), c.expected);
  }
}

// 259 characters is the longest path accepted, which leaves room for the terminating zero in
// MAX_PATH. 257 + "\" + "b" makes 259 and fits.
TEST(AppendPath, RejectsWhatDoesNotFitInsteadOfCutting) {
  const std::string longest = PathOfLength(259);
  EXPECT_EQ(AppendPath(longest, ""), longest);
  EXPECT_EQ(AppendPath("", longest), longest);
  EXPECT_EQ(AppendPath(PathOfLength(257), "b"), PathOfLength(257) + "\\b");

  // 258 + "\" + "b" would make 260, so these give an empty string rather than a truncated path.
  EXPECT_EQ(AppendPath(PathOfLength(260), ""), "");
  EXPECT_EQ(AppendPath("", PathOfLength(260)), "");
  EXPECT_EQ(AppendPath(PathOfLength(258), "b"), "");
  // An overlong relative part is refused even when the base is short.
  EXPECT_EQ(AppendPath("C:\\x", std::string(300, 'b')), "");
}

// The parent of a drive root, or of a file just under one, keeps the root with its separator,
// while a bare name has an empty parent.
TEST(GetParentPath, RemovesLastComponentFromTable) {
  const PathCase cases[] = {
      {"", "", ""},
      {"C:\\Setup\\Deployment\\vcredist_x86.exe", "", "C:\\Setup\\Deployment"},
      {"C:\\x.txt", "", "C:\\"},
      {"C:\\", "", "C:\\"},
      {"x.txt", "", ""},
      {"Deployment\\vcredist_x86.exe", "", "Deployment"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("path '" + c.first + "'");
    EXPECT_EQ(GetParentPath(c.first), c.expected);
  }
}

// 255 characters plus "\b.c" make exactly 259; one more 'a' makes 260, and then the parent is
// refused too.
TEST(GetParentPath, AcceptsTheLongestPathAndRejectsLonger) {
  const std::string longest = PathOfLength(255) + "\\b.c";
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(GetParentPath(longest), PathOfLength(255));
  EXPECT_EQ(GetParentPath(PathOfLength(256) + "\\b.c"), "");
}

// Unlike AppendPath with a non-empty base, an empty relative part gives an empty result rather
// than the folder itself.
TEST(GetModuleDirectory, JoinsToTheExecutablesFolder) {
  EXPECT_EQ(GetModuleDirectory(""), "");
  EXPECT_EQ(GetModuleDirectory("Driver"), test::ModuleFolder() + "\\Driver");
  EXPECT_EQ(GetModuleDirectory("Deployment\\dotnetfx.exe"),
            test::ModuleFolder() + "\\Deployment\\dotnetfx.exe");
}

// The expectation is built from GetWindowsDirectoryA, so the test holds whatever the Windows
// folder is.
TEST(GetWindowsDirectoryPath, JoinsToTheWindowsFolder) {
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  EXPECT_EQ(GetWindowsDirectoryPath(""), "");
  EXPECT_EQ(GetWindowsDirectoryPath("inf"), std::string(windows) + "\\inf");
}

// Only the text after the last dot of the final component is replaced. A dot in a folder name is
// ignored, and a name without one gains the extension. An empty path or extension gives an empty
// result.
TEST(RenameExtension, ReplacesExtensionFromTable) {
  const PathCase cases[] = {
      {"C:\\Windows\\inf\\oem3.inf", ".pnf", "C:\\Windows\\inf\\oem3.pnf"},
      {"oem3.inf", ".pnf", "oem3.pnf"},
      {"C:\\Windows\\inf\\oem3", ".pnf", "C:\\Windows\\inf\\oem3.pnf"},
      {"C:\\dir.v2\\file", ".pnf", "C:\\dir.v2\\file.pnf"},
      {"archive.tar.gz", ".zip", "archive.tar.zip"},
      {"oem3.inf", "", ""},
      {"", ".pnf", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("path '" + c.first + "' extension '" + c.second + "'");
    EXPECT_EQ(RenameExtension(c.first, c.second), c.expected);
  }
}

// Swapping ".inf" for ".pnf" keeps the length at 259, while ".pnfx" would make 260 and is refused.
TEST(RenameExtension, RejectsResultsThatDoNotFit) {
  const std::string longest = PathOfLength(255) + ".inf";
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(RenameExtension(longest, ".pnf"), PathOfLength(255) + ".pnf");
  EXPECT_EQ(RenameExtension(longest, ".pnfx"), "");
  EXPECT_EQ(RenameExtension(PathOfLength(260), ".pnf"), "");
}

class FindFilesTest : public ::testing::Test {
 protected:
  // A folder named oem9.inf sits beside the files, so the listing tests show that folders are left
  // out even when their name matches.
  void SetUp() override {
    for (const char* name : {"oem1.inf", "oem2.inf", "oem1.pnf", "machine.inf"}) {
      ASSERT_TRUE(test::WriteFileText(folder_.Join(name), "x"));
    }
    ASSERT_TRUE(test::CreateFolders(folder_.Join("oem9.inf")));
  }
  test::ScratchFolder folder_{"paths"};
};

TEST_F(FindFilesTest, ListsMatchingFileNamesWithoutFolderOrSubfolders) {
  // A trailing separator on the folder gives the same list, and names come back without their
  // folder.
  EXPECT_THAT(FindFiles(folder_.Path(), "oem*.inf"), UnorderedElementsAre("oem1.inf", "oem2.inf"));
  EXPECT_THAT(FindFiles(folder_.Path() + "\\", "oem*.inf"),
              UnorderedElementsAre("oem1.inf", "oem2.inf"));
  EXPECT_THAT(FindFiles(folder_.Path(), "*"),
              UnorderedElementsAre("oem1.inf", "oem2.inf", "oem1.pnf", "machine.inf"));
}

TEST_F(FindFilesTest, EmptyWhenNothingMatchesOrNoFolder) {
  EXPECT_THAT(FindFiles(folder_.Path(), "*.msi"), IsEmpty());
  EXPECT_THAT(FindFiles(folder_.Join("missing"), "*"), IsEmpty());
  EXPECT_THAT(FindFiles("", "*"), IsEmpty());
  // An overlong pattern or folder yields an empty list, just as a missing folder does.
  EXPECT_THAT(FindFiles(folder_.Path(), std::string(300, 'a')), IsEmpty());
  EXPECT_THAT(FindFiles(PathOfLength(260), "*"), IsEmpty());
}

}  // namespace
