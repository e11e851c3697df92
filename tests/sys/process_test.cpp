/*
 * Drives LaunchChildProcess, WaitChildProcess and CloseChildProcess against a helper program that
 * obeys commands given as arguments and writes key=value report lines. Most tests run twice: once
 * with the cancellable-read output drain, and once with the later Windows functions hidden so the
 * overlapped drain is used. SetUp and TearDown set and restore that choice, and the report
 * variable, around each test. Tests watch the child through process handles of their own, because
 * closing the record releases the record's handles. They check exit codes, pipes and startup
 * flags, and command-line quoting. They also check that a timeout followed by close ends the
 * child, and through a job its children, with exit code zero, and that closing never waits on a
 * pipe a grandchild still holds.
 */
#include "sys/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sys/handles.h"
#include "sys/seams_testing.h"
#include "sys/later_windows_testing.h"
#include "tests/common/test_support.h"

namespace {

// Generous limits against a hang; no test relies on how long anything takes.
constexpr DWORD kEndLimitMs = 30000;
// Short enough that a sleeping helper outlasts it, so the wait returns WAIT_TIMEOUT.
constexpr DWORD kShortLimitMs = 300;

// The helper is expected beside the test executable; SetUp stops each test early if it is absent.
std::string HelperPath() { return test::ModuleFolder() + "\\child_helper.exe"; }

// How the runner stops its output drain: by cancelling a blocked read where
// Windows can (Vista and later), otherwise (Windows XP, simulated by hiding
// the later functions) with overlapped reads that the drain itself stops.
enum class Drain { CancellableRead, WindowsXp };

// Runs tests/fixtures/child_helper as the child, once with each kind of
// drain. The helper appends its "key=value" report lines to a file that the
// environment names.
class ChildProcessTest : public ::testing::TestWithParam<Drain> {
 protected:
  // The helper finds its report file through CHILD_HELPER_REPORT in its inherited environment, so
  // the variable must be set in our process before each launch.
  void SetUp() override {
    ASSERT_NE(GetFileAttributesA(HelperPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << HelperPath() << " is missing";
    SetEnvironmentVariableA("CHILD_HELPER_REPORT", reportPath_.c_str());
    HideLaterWindowsFunctions(GetParam() == Drain::WindowsXp);
  }
  // Restoring both here keeps one drain's setting or the report variable from reaching the next
  // test.
  void TearDown() override {
    HideLaterWindowsFunctions(false);
    SetEnvironmentVariableA("CHILD_HELPER_REPORT", nullptr);
  }

  // An empty working folder means the child starts in ours, and redirection is on unless a test
  // asks otherwise.
  DWORD Launch(ChildProcess& child, const std::string& arguments, bool redirect = true,
               const std::string& workingFolder = std::string()) {
    return LaunchChildProcess(child, HelperPath(), arguments, redirect, workingFolder);
  }

  // Starts the helper with redirection and waits for its end.
  DWORD RunToEnd(const std::string& arguments) {
    ChildProcess child;
    const DWORD launched = Launch(child, arguments);
    if (launched != ERROR_SUCCESS) return launched;
    // Gives the child's exit code on a normal end, or WAIT_TIMEOUT when the limit passes first.
    return WaitChildProcess(child, kEndLimitMs);
  }

  std::map<std::string, std::string> Report() const {
    // Split by hand: values keep their blanks (a command line may end in one).
    std::map<std::string, std::string> report;
    const std::string text = test::ReadFileText(reportPath_);
    // Walks the text line by line, and a last line without a newline runs to the end. Lines
    // without '=' are skipped, and a repeated key keeps its last value. For example,
    // "cmdline=\"x\" \nstdin=ping" maps cmdline to "\"x\" " with its trailing blank.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      const size_t equals = line.find('=');
      if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
  }

  // The process that the child started ("spawn-sleeper"), once the child
  // has reported it; not valid when no report came within the limit.
  UniqueHandleNull OpenReportedGrandchild() const {
    // Polls every 20 ms until the child has written the grandchild's id or the deadline passes.
    const ULONGLONG deadline = GetTickCount64() + kEndLimitMs;
    std::string id;
    while ((id = Report()["grandchild-pid"]).empty() && GetTickCount64() < deadline) Sleep(20);
    // With no id the invalid handle lets the caller's assertion fail, instead of std::stoul
    // throwing on an empty string.
    if (id.empty()) return UniqueHandleNull();
    const DWORD access = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE;
    // The access covers waiting, IsProcessInJob and TerminateProcess for cleanup.
    return UniqueHandleNull(OpenProcess(access, FALSE, std::stoul(id)));
  }

  test::ScratchFolder scratch_{"proc"};
  // Declared after scratch_, so member initialisation order guarantees the folder exists when this
  // path is formed.
  const std::string reportPath_ = scratch_.Join("report.txt");
};

// A handle of our own to the child's process, to observe it after the record
// has let go of its handles.
UniqueHandleNull OpenChild(const ChildProcess& child) {
  // Limited query access is enough for GetExitCodeProcess, and SYNCHRONIZE is needed for the
  // waits.
  return UniqueHandleNull(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                  child.processInfo.dwProcessId));
}

// Every field of the process information must be cleared: the state a record has before launch and
// after close.
void ExpectNoProcess(const ChildProcess& child) {
  EXPECT_EQ(child.processInfo.hProcess, nullptr);
  EXPECT_EQ(child.processInfo.hThread, nullptr);
  EXPECT_EQ(child.processInfo.dwProcessId, 0u);
  EXPECT_EQ(child.processInfo.dwThreadId, 0u);
}

// A default record holds no handles, so closing or destroying it has nothing to release.
TEST(ChildProcessRecord, StartsEmpty) {
  ChildProcess child;
  EXPECT_EQ(child.outputRead, nullptr);
  EXPECT_EQ(child.outputWrite, nullptr);
  EXPECT_EQ(child.inputRead, nullptr);
  EXPECT_EQ(child.inputWrite, nullptr);
  ExpectNoProcess(child);
  EXPECT_EQ(child.showCommand, 0);
  EXPECT_EQ(child.outputDrain, nullptr);
  EXPECT_EQ(child.job, nullptr);
  EXPECT_EQ(child.outputDrainStop, nullptr);
}

// With nothing launched, the wait reports ERROR_INVALID_HANDLE, and two closes leave the record as
// empty as before.
TEST(ChildProcessRecord, WaitWithoutProcessGivesInvalidHandleAndCloseDoesNothing) {
  ChildProcess child;
  EXPECT_EQ(WaitChildProcess(child, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseChildProcess(child);
  CloseChildProcess(child);
  ExpectNoProcess(child);
}

// Codes above 255 must come back unchanged as well.
TEST_P(ChildProcessTest, ExitCodesPassThrough) {
  for (const DWORD code : {0u, 1u, 1603u, 3010u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(RunToEnd("exit " + std::to_string(code)), code);
  }
}

// In both redirection modes a failed CreateProcess must leave no process and no drain behind.
TEST_P(ChildProcessTest, MissingExecutableGivesFileNotFoundAndNoProcess) {
  for (const bool redirect : {true, false}) {
    SCOPED_TRACE(redirect ? "redirected" : "not redirected");
    ChildProcess child;
    EXPECT_EQ(LaunchChildProcess(child, scratch_.Join("missing.exe"), "", redirect, ""),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ExpectNoProcess(child);
    EXPECT_EQ(child.outputDrain, nullptr);
    EXPECT_EQ(WaitChildProcess(child, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

// The helper would exit with 7 if left alone, so exit code 0 shows that closing after the timeout
// ended it.
TEST_P(ChildProcessTest, ChildStillRunningAtItsLimitTimesOutAndIsEndedWithZero) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "sleep 60000 exit 7"), 0u);
  UniqueHandleNull process = OpenChild(child);
  ASSERT_TRUE(process.IsValid());

  EXPECT_EQ(WaitChildProcess(child, kShortLimitMs), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseChildProcess(child);
  ExpectNoProcess(child);

  ASSERT_EQ(WaitForSingleObject(process.Get(), kEndLimitMs), WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// "Never ends": the helper's sleep of INFINITE milliseconds.
const char kSpawnEndless[] = "spawn-sleeper 0xFFFFFFFF sleep 0xFFFFFFFF";

// With the job in place, a timeout followed by close ends the grandchild as well, and both exit
// with code 0.
TEST_P(ChildProcessTest, AtItsLimitTheChildIsEndedWithEverythingItStarted) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, kSpawnEndless), 0u);
  ASSERT_NE(child.job, nullptr);
  UniqueHandleNull process = OpenChild(child);
  UniqueHandleNull grandchild = OpenReportedGrandchild();
  ASSERT_TRUE(process.IsValid());
  ASSERT_TRUE(grandchild.IsValid());
  BOOL inJob = FALSE;
  // The grandchild must run inside the record's job, which is what lets close reach it.
  ASSERT_TRUE(IsProcessInJob(grandchild.Get(), child.job, &inJob));
  EXPECT_TRUE(inJob);

  EXPECT_EQ(WaitChildProcess(child, kShortLimitMs), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseChildProcess(child);
  EXPECT_EQ(child.job, nullptr);
  for (HANDLE ended : {process.Get(), grandchild.Get()}) {
    ASSERT_EQ(WaitForSingleObject(ended, kEndLimitMs), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(ended, &exitCode));
    EXPECT_EQ(exitCode, 0u);
  }
}

// Fails with ERROR_ACCESS_DENIED, as Windows does when it refuses to nest a job.
BOOL RefuseNestedJob(HANDLE, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// Windows 7 and earlier refuse a job to a process that already runs in one
// (ours, when a deployment tool started us in a job); Wine nests it.
TEST_P(ChildProcessTest, WithoutAJobOnlyTheChildIsEndedAtItsLimit) {
  // The override is cleared right after launch, so nothing later in this test or another one sees
  // it.
  SetAssignProcessToJobObjectOverride(RefuseNestedJob);
  ChildProcess child;
  const DWORD launched = Launch(child, kSpawnEndless);
  SetAssignProcessToJobObjectOverride(nullptr);
  ASSERT_EQ(launched, 0u);
  // A refused job does not fail the launch; the record simply holds no job.
  EXPECT_EQ(child.job, nullptr);
  UniqueHandleNull process = OpenChild(child);
  UniqueHandleNull grandchild = OpenReportedGrandchild();
  ASSERT_TRUE(grandchild.IsValid());

  EXPECT_EQ(WaitChildProcess(child, kShortLimitMs), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseChildProcess(child);
  EXPECT_EQ(WaitForSingleObject(process.Get(), kEndLimitMs), WAIT_OBJECT_0);
  // Without a job the grandchild outlives the close, so the test ends it itself rather than leave
  // it running.
  EXPECT_EQ(WaitForSingleObject(grandchild.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(grandchild.Get(), 0);
  WaitForSingleObject(grandchild.Get(), kEndLimitMs);
}

// Leaving the scope destroys the record, which must end the still-running child with exit code 0,
// as close does.
TEST_P(ChildProcessTest, DestructionEndsAChildStillRunning) {
  UniqueHandleNull process;
  {
    ChildProcess child;
    ASSERT_EQ(Launch(child, "sleep 60000"), 0u);
    process = OpenChild(child);
    ASSERT_TRUE(process.IsValid());
  }
  ASSERT_EQ(WaitForSingleObject(process.Get(), kEndLimitMs), WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// After a normal end, the wait gives the exit code and close clears the record and its drain; a
// second close and a later wait find nothing to act on.
TEST_P(ChildProcessTest, CloseTwiceAfterTheEndIsHarmless) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "exit 5"), 0u);
  EXPECT_EQ(WaitChildProcess(child, kEndLimitMs), 5u);
  CloseChildProcess(child);
  ExpectNoProcess(child);
  EXPECT_EQ(child.outputDrain, nullptr);
  CloseChildProcess(child);
  ExpectNoProcess(child);
  EXPECT_EQ(WaitChildProcess(child, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The child must see the full path in quotes, one blank, then the arguments verbatim. Empty
// arguments still leave that trailing blank.
TEST_P(ChildProcessTest, CommandLineIsQuotedExecutableBlankArguments) {
  const std::string arguments[] = {
      "",
      "/q",
      "/i \"C:\\Setup Folder\\Driver\\usb driver.msi\" /qr",
  };
  for (const std::string& argument : arguments) {
    SCOPED_TRACE("arguments '" + argument + "'");
    // The helper appends to the report, so the file is removed first to keep one row's cmdline
    // from another's.
    DeleteFileA(reportPath_.c_str());
    ASSERT_EQ(RunToEnd(argument), 0u);
    EXPECT_EQ(Report()["cmdline"], "\"" + HelperPath() + "\" " + argument);
  }
}

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

// A copy of the helper under `name` in `folder`, removed with the object.
class HelperCopy {
 public:
  // FALSE lets the copy overwrite an earlier file of the same name.
  HelperCopy(const std::string& folder, const std::string& name) : path_(folder + "\\" + name) {
    EXPECT_TRUE(CopyFileA(HelperPath().c_str(), path_.c_str(), FALSE)) << path_;
  }
  ~HelperCopy() { DeleteFileA(path_.c_str()); }
  // Copying is deleted so that two objects never delete the same file.
  HelperCopy(const HelperCopy&) = delete;
  HelperCopy& operator=(const HelperCopy&) = delete;

 private:
  std::string path_;
};

// A program named without a folder is never searched for: the search would
// find one beside the running program first.
TEST_P(ChildProcessTest, ProgramWithoutAFolderIsTakenFromTheSystemFolderOnly) {
  // The process id makes the name unique to this run, so concurrent runs do not share or delete
  // each other's copies.
  const std::string name = "helper_" + std::to_string(GetCurrentProcessId()) + ".exe";
  {
    HelperCopy besideUs(test::ModuleFolder(), name);
    ChildProcess child;
    // With the copy only beside the test executable, launching by bare name must fail with
    // file-not-found rather than run that copy.
    EXPECT_EQ(LaunchChildProcess(child, name, "", true, ""),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ExpectNoProcess(child);
  }
  HelperCopy besideUs(test::ModuleFolder(), name);
  HelperCopy system(SystemFolder(), name);
  ChildProcess child;
  ASSERT_EQ(LaunchChildProcess(child, name, "/i \"C:\\a b.msi\" /qr", true, ""), 0u);
  ASSERT_EQ(WaitChildProcess(child, kEndLimitMs), 0u);
  // The command line shows that the system folder copy ran, named by its full quoted path.
  EXPECT_EQ(Report()["cmdline"], "\"" + SystemFolder() + "\\" + name + "\" /i \"C:\\a b.msi\" /qr");
}

// startup-flags 0x101 is STARTF_USESTDHANDLES with STARTF_USESHOWWINDOW, and show-window 0 is
// SW_HIDE. Output and error share one pipe, and input comes from a separate one.
TEST_P(ChildProcessTest, RedirectionJoinsStdoutAndStderrAndFeedsStdinFromTheOtherPipe) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "report-std-handles"), 0u);
  ASSERT_EQ(WaitChildProcess(child, kEndLimitMs), 0u);
  auto report = Report();
  EXPECT_EQ(report["stdin"], "pipe");
  EXPECT_EQ(report["stdout"], "pipe");
  EXPECT_EQ(report["stderr"], "pipe");
  EXPECT_EQ(report["stdout-is-stderr"], "yes");
  EXPECT_EQ(report["stdin-is-stdout"], "no");
  EXPECT_EQ(report["startup-flags"], "0x101");
  EXPECT_EQ(report["show-window"], "0");
}

// After launch the record has closed the child's pipe ends, and its own ends are not inheritable,
// so they do not pass to processes started later.
TEST_P(ChildProcessTest, ParentKeepsOnlyItsOwnNonInheritableEnds) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "sleep 60000"), 0u);
  EXPECT_EQ(child.outputWrite, nullptr);
  EXPECT_EQ(child.inputRead, nullptr);
  for (HANDLE parentEnd : {child.outputRead, child.inputWrite}) {
    DWORD flags = HANDLE_FLAG_INHERIT;
    ASSERT_TRUE(GetHandleInformation(parentEnd, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  }
}

// The child reads its input to the end, which comes only when no process but
// ours holds the input pipe's write end.
TEST_P(ChildProcessTest, ChildReadsWhatWeWriteToItsInputUpToItsEnd) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "read-stdin"), 0u);
  const char text[] = "ping";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(child.inputWrite, text, 4, &written, nullptr));
  // Clearing the field after closing keeps the record from closing the handle a second time. With
  // our write end gone, the child reads to end of file.
  CloseHandle(child.inputWrite);
  child.inputWrite = nullptr;
  EXPECT_EQ(WaitChildProcess(child, kEndLimitMs), 0u);
  EXPECT_EQ(Report()["stdin"], "ping");
}

// Only STARTF_USESHOWWINDOW (0x1) is set, and no pipes or drain thread are made.
TEST_P(ChildProcessTest, WithoutRedirectionNoPipesAndOnlyShowWindowFlag) {
  ChildProcess child;
  ASSERT_EQ(Launch(child, "report-std-handles", false), 0u);
  EXPECT_EQ(child.outputRead, nullptr);
  EXPECT_EQ(child.outputWrite, nullptr);
  EXPECT_EQ(child.inputRead, nullptr);
  EXPECT_EQ(child.inputWrite, nullptr);
  EXPECT_EQ(child.outputDrain, nullptr);
  ASSERT_EQ(WaitChildProcess(child, kEndLimitMs), 0u);
  auto report = Report();
  EXPECT_EQ(report["startup-flags"], "0x1");
  EXPECT_EQ(report["show-window"], "0");
}

// Four million bytes are far more than a pipe buffer holds, so the child ends only if the drain
// keeps reading both stdout and stderr.
TEST_P(ChildProcessTest, ChildWritingMegabytesEndsNormally) {
  for (const char* command : {"write", "write-stderr"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(RunToEnd(std::string(command) + " 4000000 exit 9"), 9u);
  }
}

// An empty working folder makes the child inherit our current directory, and a given one is used
// as is.
TEST_P(ChildProcessTest, WorkingFolderEmptyInheritsOursOtherwiseGiven) {
  char ours[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, ours), 0u);
  const std::pair<std::string, std::string> cases[] = {
      {"", ours},
      {scratch_.Path(), scratch_.Path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("working folder '" + c.first + "'");
    DeleteFileA(reportPath_.c_str());
    ChildProcess child;
    ASSERT_EQ(Launch(child, "print-cwd", true, c.first), 0u);
    ASSERT_EQ(WaitChildProcess(child, kEndLimitMs), 0u);
    EXPECT_EQ(Report()["cwd"], c.second);
  }
}

// Runs destruction on its own thread, so the test can bound it with a wait instead of hanging.
DWORD WINAPI DestroyChild(void* child) {
  delete static_cast<ChildProcess*>(child);
  return 0;
}

// A grandchild that inherited the output pipe keeps it open after the child
// has ended; closing the record must not wait for the pipe's end.
TEST_P(ChildProcessTest, CloseDoesNotHangOnAGrandchildHoldingTheOutputPipe) {
  // Allocated on the heap so that DestroyChild can delete it on another thread.
  auto* child = new ChildProcess;
  ASSERT_EQ(Launch(*child, "spawn-sleeper 120000 write 100 exit 4"), 0u);
  EXPECT_EQ(WaitChildProcess(*child, kEndLimitMs), 4u);
  // The child has ended here, so its report, including the grandchild id, is complete.
  const DWORD grandchildId = std::stoul(Report()["grandchild-pid"]);
  UniqueHandleNull grandchild(
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchildId));
  ASSERT_TRUE(grandchild.IsValid());
  EXPECT_EQ(WaitForSingleObject(grandchild.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  UniqueHandleNull closer(CreateThread(nullptr, 0, DestroyChild, child, 0, nullptr));
  ASSERT_TRUE(closer.IsValid());
  EXPECT_EQ(WaitForSingleObject(closer.Get(), kEndLimitMs), WAIT_OBJECT_0);

  EXPECT_EQ(WaitForSingleObject(grandchild.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the child's own children are left alone";
  TerminateProcess(grandchild.Get(), 0);
  WaitForSingleObject(grandchild.Get(), kEndLimitMs);
}

// The lambda names each instance after its drain, for example ExitCodesPassThrough/WindowsXp.
INSTANTIATE_TEST_SUITE_P(Drains, ChildProcessTest,
                         ::testing::Values(Drain::CancellableRead, Drain::WindowsXp),
                         [](const ::testing::TestParamInfo<Drain>& info) {
                           return info.param == Drain::WindowsXp ? "WindowsXp" : "CancellableRead";
                         });

}  // namespace
