// logview.exe, driven as a technician or a script would.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "tests/common/test_support.h"
#include "tests/logging/logging_test_util.h"

namespace {

using logtest::Process;

std::string Logview(const std::string& arguments) {
  // The executable path is quoted so that a path with spaces stays one argument. The arguments are
  // appended as given.
  return "\"" + logtest::LogviewExe() + "\" " + arguments;
}

// The messages of a viewer's output, each checked for its arrival time.
std::vector<std::string> ShownMessages(const std::string& output) {
  // A line must be a date, a time with milliseconds and a single space before the message, which
  // is captured. For example, "2000-01-01 00:00:00.000 earlier" gives "earlier", and a message of
  // one space survives because the capture may be blank.
  static const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
  std::vector<std::string> messages;
  for (const std::string& text : logtest::SplitLines(output)) {
    std::smatch match;
    if (std::regex_match(text, match, line)) {
      messages.push_back(match[1]);
    } else {
      // A line that does not fit is reported but not kept, so the caller's comparison of message
      // lists fails as well.
      ADD_FAILURE() << "line without arrival time: " << text;
    }
  }
  return messages;
}

void SendMessage(const std::string& text) {
  // OPEN_EXISTING only succeeds once a viewer has created the mailslot. Each call opens and closes
  // its own handle, and each WriteFile becomes one mailslot message.
  UniqueFileHandle slot(CreateFileA(logtest::kDebugMailslot, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(slot.IsValid()) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(slot.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                        nullptr));
}

// Help exits 0 and every malformed or missing value exits ERROR_INVALID_PARAMETER, but all of them
// must print the usage text.
TEST(LogviewCommandLine, HelpAndBadArguments) {
  const struct {
    const char* arguments;
    DWORD exitCode;
  } cases[] = {
      {"--help", 0},
      {"--bogus", ERROR_INVALID_PARAMETER},
      {"--file", ERROR_INVALID_PARAMETER},
      {"--idle-exit", ERROR_INVALID_PARAMETER},
      {"--idle-exit soon", ERROR_INVALID_PARAMETER},
      {"--until-pid 0", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const test::ChildResult result = test::RunChild(Logview(c.arguments));
    // A nonzero startError means the child never ran. Asserting stops the loop, since exit code
    // and output would mean nothing.
    ASSERT_EQ(result.startError, 0u);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.output.find("Usage: logview"), std::string::npos) << result.output;
  }
}

TEST(Logview, IdleExitEndsAfterSilence) {
  // With no sender, the viewer must stop on its own after the idle period, succeed, and print no
  // lines.
  const test::ChildResult result = test::RunChild(Logview("--idle-exit 200"));
  ASSERT_EQ(result.startError, 0u);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.output, "");
}

// A viewer with its output in files, ending when `sentinel` ends.
class LogviewSession : public ::testing::Test {
 protected:
  // The viewer's standard output goes to stdout.txt and its log to view.log, and it runs until the
  // process untilPid ends. Waiting for the mailslot reader comes before any SendMessage, whose
  // open fails until the mailslot exists.
  void StartViewer(DWORD untilPid) {
    UniqueFileHandle output = logtest::CreateOutputFile(StdoutPath());
    ASSERT_TRUE(output.IsValid());
    ASSERT_TRUE(viewer_.Start(
        Logview("--until-pid " + std::to_string(untilPid) + " --file \"" + FilePath() + "\""),
        0, output.Get()));
    ASSERT_TRUE(logtest::WaitForMailslotReader(viewer_)) << "the viewer did not start";
  }
  std::string StdoutPath() const { return folder_.Join("stdout.txt"); }
  std::string FilePath() const { return folder_.Join("view.log"); }

  // Each test gets its own scratch folder, with prefix "lv", holding stdout.txt and view.log.
  test::ScratchFolder folder_{"lv"};
  Process viewer_;
};

TEST_F(LogviewSession, ShowsEveryMessageInOrderAndAppendsToTheFile) {
  // The file already holds a line, so the viewer must append to it, not replace it.
  ASSERT_TRUE(test::WriteFileText(FilePath(), "2000-01-01 00:00:00.000 earlier\r\n"));
  Process sentinel;
  // The sentinel is started suspended, so it stays alive with a known id until it is terminated.
  ASSERT_TRUE(sentinel.Start(Logview("--help"), CREATE_SUSPENDED));
  StartViewer(sentinel.Id());
  // No empty message: Wine reports it as waiting but fails to read it.
  const std::vector<std::string> sent = {"first", "100% %s done", " ", "last line"};
  for (const std::string& message : sent) SendMessage(message);
  // Ending the sentinel is what ends the viewer. The messages were queued before this, and all of
  // them must still be shown.
  sentinel.Terminate();
  EXPECT_EQ(viewer_.Wait(), 0u);

  EXPECT_EQ(ShownMessages(test::ReadFileText(StdoutPath())), sent);
  std::vector<std::string> inFile = sent;
  // The file must hold the older line first, followed by the sent messages in order.
  inFile.insert(inFile.begin(), "earlier");
  EXPECT_EQ(ShownMessages(test::ReadFileText(FilePath())), inFile);
}

// UTF-8 in the system's ANSI code page, as a viewer reads a sender that
// runs in that code page.
std::string AnsiToUtf8(const std::string& ansi) {
  // Converts through UTF-16 with fixed buffers: the input must fit in 64 UTF-16 units and the
  // result in 256 bytes. CP_ACP makes the expected text follow whatever ANSI code page the system
  // has.
  wchar_t wide[64] = {};
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                         wide, 64);
  char utf8[256] = {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8, sizeof(utf8), nullptr,
                                       nullptr);
  return std::string(utf8, static_cast<size_t>(size));
}

// setup.exe sends UTF-8 where Windows runs it with UTF-8, ANSI elsewhere;
// the viewer's redirected output and file hold both as UTF-8.
TEST_F(LogviewSession, ShowsUtf8AndAnsiMessagesAsUtf8) {
  Process sentinel;
  ASSERT_TRUE(sentinel.Start(Logview("--help"), CREATE_SUSPENDED));
  StartViewer(sentinel.Id());
  const std::string cyrillicUtf8 = "C:\\deploy\\\xd0\x96x";  // "Жx"
  const std::string accentedAnsi = "d\xe9ploiement";         // not valid UTF-8
  SendMessage(cyrillicUtf8);
  SendMessage(accentedAnsi);
  SendMessage("plain");
  sentinel.Terminate();
  EXPECT_EQ(viewer_.Wait(), 0u);
  // Valid UTF-8 passes through unchanged, while the invalid byte sequence is decoded as ANSI, so
  // its expected form is computed instead of written out.
  const std::vector<std::string> expected = {cyrillicUtf8, AnsiToUtf8(accentedAnsi), "plain"};
  EXPECT_EQ(ShownMessages(test::ReadFileText(StdoutPath())), expected);
  EXPECT_EQ(ShownMessages(test::ReadFileText(FilePath())), expected);
}

TEST_F(LogviewSession, ASecondViewerIsRefused) {
  Process sentinel;
  ASSERT_TRUE(sentinel.Start(Logview("--help"), CREATE_SUSPENDED));
  StartViewer(sentinel.Id());
  // The first viewer holds the mailslot, so the second must exit with ERROR_ALREADY_EXISTS.
  // --idle-exit bounds its run in case it started anyway.
  const test::ChildResult second = test::RunChild(Logview("--idle-exit 100"));
  EXPECT_EQ(second.exitCode, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(second.output.find("creating the mailslot"), std::string::npos) << second.output;
  sentinel.Terminate();
  EXPECT_EQ(viewer_.Wait(), 0u);
}

// Runs each host in logtest::kHosts through the session fixture, and each instance is named after
// its host.
class LogviewWithHost : public LogviewSession,
                        public ::testing::WithParamInterface<logtest::HostCase> {};

INSTANTIATE_TEST_SUITE_P(Hosts, LogviewWithHost, ::testing::ValuesIn(logtest::kHosts),
                         [](const ::testing::TestParamInfo<logtest::HostCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(LogviewWithHost, ShowsEveryLineOfARunInOrder) {
  // A unique name keeps the copy's process and log file apart from other runs. The reference run,
  // made before the library is copied in, records the lines the host prints.
  const std::string name = logtest::UniqueProgramName(std::string("lv") + GetParam().name);
  const std::string exe = folder_.Join(name + ".exe");
  const std::string command = "\"" + exe + "\" " + GetParam().arguments;
  ASSERT_TRUE(CopyFileA(logtest::HostProgram(GetParam()).c_str(), exe.c_str(), FALSE));
  const test::ChildResult reference = test::RunChild(command, folder_.Path());
  ASSERT_EQ(reference.startError, 0u);
  const std::vector<std::string> expected = logtest::SplitLines(reference.output);

  // false comes first because the copied library stays in the folder. In both rounds the viewer
  // must show exactly the reference run's lines.
  for (const bool withLibrary : {false, true}) {
    SCOPED_TRACE(withLibrary ? "lines forwarded by the library" : "lines of the console fallback");
    if (withLibrary) {
      ASSERT_TRUE(CopyFileA(logtest::TallyxDll().c_str(), folder_.Join("TallyxDll.dll").c_str(),
                            FALSE));
    }
    Process host;
    // The host starts suspended, so the viewer can be told its id and be reading before the host
    // sends anything. It is resumed afterwards.
    ASSERT_TRUE(host.Start(command, CREATE_SUSPENDED));
    StartViewer(host.Id());
    host.Resume();
    EXPECT_EQ(host.Wait(), reference.exitCode);
    EXPECT_EQ(viewer_.Wait(), 0u);
    EXPECT_EQ(ShownMessages(test::ReadFileText(StdoutPath())), expected);
    EXPECT_EQ(ShownMessages(test::ReadFileText(FilePath())), expected);
    // The viewer appends, so view.log is deleted to make the second round's file hold only that
    // round's lines.
    DeleteFileA(FilePath().c_str());
  }
  // This is the log file the host writes under its unique name in the log folder.
  DeleteFileA((logtest::LogFolder() + "\\" + name + ".log").c_str());
}

}  // namespace
