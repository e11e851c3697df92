// TallyxDll.dll as it ships: loaded here in-process, and beside setup.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "diag/logger.h"
#include "sys/handles.h"
#include "tests/common/test_support.h"
#include "tests/logging/logging_test_util.h"

namespace {

using logtest::HostCase;
using logtest::LogFileLine;
using logtest::ParseLogFile;
using logtest::TextsOf;

// The library loaded in this process; it logs to "<log folder>\logging_tests.log".
class TallyxDllInProcess : public ::testing::Test {
 protected:
  // Loads the library once for the whole suite and looks up its factory by export name. If either
  // step fails, factory_ stays null and the assert in each test's SetUp fails that test.
  static void SetUpTestSuite() {
    library_ = LoadLibraryA(logtest::TallyxDll().c_str());
    ASSERT_NE(library_, nullptr) << GetLastError();
    factory_ = reinterpret_cast<GetTallyxFileInstanceFn>(
        reinterpret_cast<void*>(GetProcAddress(library_, "GetTallyxFileInstance")));
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) FreeLibrary(library_);
    // The shared log is removed only after the last test of the suite.
    DeleteFileA(LogPath().c_str());
  }
  void SetUp() override {
    ASSERT_NE(factory_, nullptr);
    // The log's size before the test is recorded so that NewLines parses only the bytes this test
    // appended. This requires the log to only grow during a test.
    logSizeBefore_ = test::ReadFileText(LogPath()).size();
  }

  static std::string LogPath() { return logtest::LogFolder() + "\\logging_tests.log"; }

  // What this test appended to the log.
  std::vector<LogFileLine> NewLines() const {
    return ParseLogFile(test::ReadFileText(LogPath()).substr(logSizeBefore_));
  }

  // These are shared by every test in the suite and set only in SetUpTestSuite.
  static HMODULE library_;
  static GetTallyxFileInstanceFn factory_;
  size_t logSizeBefore_ = 0;
};

HMODULE TallyxDllInProcess::library_ = nullptr;
GetTallyxFileInstanceFn TallyxDllInProcess::factory_ = nullptr;

TEST_F(TallyxDllInProcess, OneObjectPerThreadId) {
  // The same id must give the same object, and another id a different one.
  ILogFileInstance* first = factory_(GetCurrentThreadId());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(factory_(GetCurrentThreadId()), first);
  EXPECT_NE(factory_(GetCurrentThreadId() + 4), first);
}

TEST_F(TallyxDllInProcess, LinesCarryTheThreadIdTheFactoryWasGiven) {
  const int kThreads = 3;
  std::vector<std::thread> threads;
  std::vector<DWORD> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread stores its id at its own index, and the ids are read only after join. Lines look
    // like "t2 7".
    threads.emplace_back([this, t, &ids] {
      ids[t] = GetCurrentThreadId();
      for (int i = 0; i < 20; ++i) {
        factory_(GetCurrentThreadId())
            ->Write(LOG_WARNING, ("t" + std::to_string(t) + " " + std::to_string(i)).c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  int count = 0;
  for (const LogFileLine& line : NewLines()) {
    if (line.isHeader) continue;
    ++count;
    // The second character is the thread index, which works only while kThreads stays below 10.
    const int t = line.text[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.text;
    EXPECT_EQ(line.threadId, ids[t]) << line.text;
    EXPECT_EQ(line.level, "WARNING");
  }
  // The count must be 3 × 20 = 60, so no line may be lost or written twice by the concurrent
  // writers.
  EXPECT_EQ(count, kThreads * 20);
}

TEST_F(TallyxDllInProcess, NullTextWritesNothing) {
  factory_(GetCurrentThreadId())->Write(LOG_INFO, "visible");
  // A null text must add no line and must not disturb the next lines, so "visible" is the only new
  // text.
  factory_(GetCurrentThreadId())->Write(LOG_INFO, nullptr);
  EXPECT_EQ(TextsOf(NewLines()), std::vector<std::string>{"visible"});
}

// The host copied into a scratch folder under a name of its own (its log file
// follows that name), run once without and once with the library beside it.
class TallyxDllBesideHost : public ::testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
    // The prefix "lg" and the host's name give a unique copy. Any old log under that name is
    // removed so that only this run's lines are parsed.
    name_ = logtest::UniqueProgramName(std::string("lg") + GetParam().name);
    exe_ = folder_.Join(name_ + ".exe");
    ASSERT_TRUE(CopyFileA(logtest::HostProgram(GetParam()).c_str(), exe_.c_str(), FALSE));
    RemoveLog();
  }
  void TearDown() override { RemoveLog(); }

  // The log file, or what stands in its place.
  void RemoveLog() {
    // Both calls are made because one test makes the log path a folder. Whichever call does not
    // fit the current kind simply fails and is ignored.
    DeleteFileA(LogPath().c_str());
    RemoveDirectoryA(LogPath().c_str());
  }

  // The log file's name follows the copy's name, for example "<log folder>\lgX....log", not the
  // original host's name.
  std::string LogPath() const { return logtest::LogFolder() + "\\" + name_ + ".log"; }
  void PlaceLibrary() {
    // The library is copied under the name TallyxDll.dll beside the host copy. The tests run the
    // host once before and once after this copy.
    ASSERT_TRUE(CopyFileA(logtest::TallyxDll().c_str(), folder_.Join("TallyxDll.dll").c_str(),
                          FALSE));
  }
  test::ChildResult Run() {
    // The host runs with the scratch folder as its working directory.
    return test::RunChild("\"" + exe_ + "\" " + GetParam().arguments, folder_.Path());
  }

  test::ScratchFolder folder_{"ls"};
  std::string name_, exe_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, TallyxDllBesideHost, ::testing::ValuesIn(logtest::kHosts),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                           return std::string(info.param.name);
                         });

// Levels of lines whose level is fixed, by the start or end of their text.
const struct {
  const char* prefix;
  const char* suffix;
  const char* level;
} kKnownLevels[] = {
    {"VAQ installer package doesn't exist", "", "ERROR"},
    {"", "installation package does not exist.", "WARNING"},
    {"User does not have Administrators local group.", "", "ERROR"},
};

bool Matches(const std::string& text, const std::string& prefix, const std::string& suffix) {
  // The size check runs first, so text.size() − suffix.size() cannot wrap around in the suffix
  // compare.
  return text.size() >= prefix.size() + suffix.size() &&
         text.compare(0, prefix.size(), prefix) == 0 &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsLevelName(const std::string& level) {
  // Besides the three names, any non-empty run of digits and minus signs counts as a numeric
  // level, for example "-1" or "3".
  return level == "INFO" || level == "ERROR" || level == "WARNING" ||
         (!level.empty() && level.find_first_not_of("-0123456789") == std::string::npos);
}

TEST_P(TallyxDllBesideHost, SameLinesGoToTheLogFileAndNoneToTheConsole) {
  // The run without the library gives the texts the library must write. With the library, the
  // console must stay empty and the exit code must not change.
  const test::ChildResult without = Run();
  ASSERT_EQ(without.startError, 0u);
  const std::vector<std::string> expectedTexts = logtest::SplitLines(without.output);

  PlaceLibrary();
  const test::ChildResult with = Run();
  ASSERT_EQ(with.startError, 0u);
  EXPECT_EQ(with.exitCode, without.exitCode);
  EXPECT_EQ(with.output, "");

  const std::vector<LogFileLine> lines = ParseLogFile(test::ReadFileText(LogPath()));
  EXPECT_EQ(TextsOf(lines), expectedTexts);
  if (expectedTexts.empty()) return;  // a run without lines writes no header either
  ASSERT_TRUE(lines[0].isHeader);
  // The header must name the path of the copy that ran, not the original host.
  EXPECT_EQ(lines[0].exePath, exe_);
  const std::vector<std::string>& levels = GetParam().levels;
  if (!levels.empty()) {
    // A host case that lists levels gives one per line after the header, so there must be levels +
    // 1 lines in total.
    ASSERT_EQ(lines.size(), levels.size() + 1);
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].text);
    EXPECT_FALSE(lines[i].isHeader);
    EXPECT_TRUE(IsLevelName(lines[i].level)) << lines[i].level;
    if (!levels.empty()) {
      EXPECT_EQ(lines[i].level, levels[i - 1]);
    }
    // Whatever the host, these texts must carry their fixed level.
    for (const auto& known : kKnownLevels) {
      if (Matches(lines[i].text, known.prefix, known.suffix)) {
        EXPECT_EQ(lines[i].level, known.level);
      }
    }
  }
}

TEST_P(TallyxDllBesideHost, UnwritableLogLeavesTheExitCodeAndConsoleAlone) {
  const test::ChildResult without = Run();
  ASSERT_EQ(without.startError, 0u);
  PlaceLibrary();
  // The log is made unwritable in two ways: a folder in its place, or a file opened with share
  // mode 0. In both, the host must keep its exit code and print nothing.
  for (const bool asFolder : {true, false}) {
    SCOPED_TRACE(asFolder ? "the log file is a folder" : "the log file is held open without sharing");
    // This clears the folder or file the previous round left behind.
    RemoveLog();
    UniqueFileHandle holder;
    if (asFolder) {
      ASSERT_TRUE(test::CreateFolders(LogPath()));
    } else {
      ASSERT_TRUE(test::WriteFileText(LogPath(), "kept\r\n"));
      holder.Reset(CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(holder.IsValid());
    }
    const test::ChildResult with = Run();
    ASSERT_EQ(with.startError, 0u);
    EXPECT_EQ(with.exitCode, without.exitCode);
    EXPECT_EQ(with.output, "");
    // The holder is closed before reading, since its share mode 0 would refuse the read. The kept
    // content shows that the library wrote nothing into the file.
    holder.Close();
    if (!asFolder) {
      EXPECT_EQ(test::ReadFileText(LogPath()), "kept\r\n");
    }
  }
}

}  // namespace
