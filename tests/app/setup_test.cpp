/*
 * Drives the setup entry points through the seams. EntryTest swaps in fakes for the shell launch,
 * the administrator check and the framework start, and MapOwnDriveTo adds a fake drive lookup;
 * TearDown restores all of them. The fakes only record into globals such as g_request, g_lookedUp
 * and g_runLockFreeAtRelaunch, which each test or case resets, then runs SetupMain or
 * RelaunchElevated and inspects. OtherRun and RunLockIsFree play a second setup run holding the
 * run lock, and the HideConsoleWindow tests build real consoles and windows to see what gets
 * hidden.
 */
#include "app/setup.h"

#include <windows.h>
#include <winnetwk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/relaunch.h"
#include "sys/handles.h"
#include "sys/run_lock.h"
#include "sys/seams_testing.h"
#include "tests/common/test_support.h"

namespace {

// Whether another run could take the run lock at the time of the call.
bool RunLockIsFree() {
  // The try runs on a separate thread that is joined before returning, so `free` is written before
  // it is read; it is true only when Take returns 0 and Held agrees.
  bool free = false;
  std::thread([&free] {
    RunLock lock;
    free = lock.Take() == 0 && lock.Held();
  }).join();
  return free;
}

// The run lock held by another run (a thread of ours) while it lives.
class OtherRun {
 public:
  // ready_, stop_ and held_ are declared before thread_, so they are initialized before the thread
  // starts using them.
  OtherRun()
      : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_([this] {
          RunLock lock;
          held_ = lock.Take() == 0 && lock.Held();
          SetEvent(ready_.Get());
          WaitForSingleObject(stop_.Get(), INFINITE);
        }) {
    // Waits up to 30 seconds for the thread to report; on a timeout Held() may still read false,
    // which the tests check with ASSERT_TRUE.
    WaitForSingleObject(ready_.Get(), 30000);
  }
  // Signalling stop_ lets the thread's RunLock go out of scope before join returns.
  ~OtherRun() {
    SetEvent(stop_.Get());
    thread_.join();
  }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  bool Held() const { return held_; }

 private:
  UniqueHandleNull ready_, stop_;
  bool held_ = false;
  std::thread thread_;
};

// Written by FakeShellExecuteEx at the moment of relaunch and read by APlainUsersStartTakesNoLock.
bool g_runLockFreeAtRelaunch = false;

// What the fake shell was asked for.
struct ShellRequest {
  int calls = 0;
  // A shallow copy whose string pointers are not followed after the call, which is why verb, file
  // and parameters are copied into std::string.
  SHELLEXECUTEINFOA info = {};
  std::string verb, file;
  bool hasParameters = false;
  std::string parameters;
};

ShellRequest g_request;
BOOL g_shellAccepts = TRUE;
BOOL g_isAdmin = FALSE;
BOOL g_frameworkStarts = TRUE;

BOOL FakeShellExecuteEx(SHELLEXECUTEINFOA* info) {
  ++g_request.calls;
  g_request.info = *info;
  g_request.verb = info->lpVerb != nullptr ? info->lpVerb : "";
  g_request.file = info->lpFile != nullptr ? info->lpFile : "";
  // Null lpParameters and an empty string are kept apart, because the relaunch cases expect null
  // when no argument text remains.
  g_request.hasParameters = info->lpParameters != nullptr;
  g_request.parameters = g_request.hasParameters ? info->lpParameters : "";
  // Sampled inside the call, so it shows whether the caller held the lock while handing over.
  g_runLockFreeAtRelaunch = RunLockIsFree();
  if (g_shellAccepts) return TRUE;
  SetLastError(ERROR_CANCELLED);  // what a declined elevation prompt gives
  return FALSE;
}

BOOL FakeIsUserAnAdmin() { return g_isAdmin; }

// A drive lookup that answers as for a drive mapped to `g_universalName`,
// or fails with `g_universalError`.
std::string g_universalName;
DWORD g_universalError = NO_ERROR;
std::vector<std::string> g_lookedUp;
std::vector<DWORD> g_lookupLevels;

// Follows the two-call buffer protocol: a buffer that is too small gets ERROR_MORE_DATA and the
// needed size, the record followed by the terminated name; a large enough buffer gets the name
// copied after the record, with lpUniversalName pointing at it.
DWORD FakeGetUniversalName(const char* localPath, DWORD infoLevel, void* buffer,
                           DWORD* bufferSize) {
  g_lookedUp.push_back(localPath);
  g_lookupLevels.push_back(infoLevel);
  if (g_universalError != NO_ERROR) return g_universalError;
  // E.g. the 318-character long name in the mapped-drive cases needs the record's size plus 319
  // bytes, more than the caller's first buffer holds.
  const DWORD needed =
      static_cast<DWORD>(sizeof(UNIVERSAL_NAME_INFOA) + g_universalName.size() + 1);
  if (*bufferSize < needed) {
    *bufferSize = needed;
    return ERROR_MORE_DATA;
  }
  char* text = static_cast<char*>(buffer) + sizeof(UNIVERSAL_NAME_INFOA);
  std::memcpy(text, g_universalName.c_str(), g_universalName.size() + 1);
  static_cast<UNIVERSAL_NAME_INFOA*>(buffer)->lpUniversalName = text;
  return NO_ERROR;
}

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}
BOOL FakeFrameworkStart(HINSTANCE, LPSTR, int) { return g_frameworkStarts; }

class EntryTest : public ::testing::Test {
 protected:
  // Resets every fake's answer, so each test starts as a plain, non-administrator user whose shell
  // accepts; the drive lookup keeps its real call unless MapOwnDriveTo installs the fake.
  void SetUp() override {
    g_request = ShellRequest();
    g_shellAccepts = TRUE;
    g_isAdmin = FALSE;
    g_frameworkStarts = TRUE;
    SetShellExecuteExOverride(FakeShellExecuteEx);
    SetIsUserAnAdminOverride(FakeIsUserAnAdmin);
    SetFrameworkStartOverride(FakeFrameworkStart);
  }
  void TearDown() override {
    SetShellExecuteExOverride(nullptr);
    SetIsUserAnAdminOverride(nullptr);
    SetFrameworkStartOverride(nullptr);
    SetGetUniversalNameOverride(nullptr);
  }
  // Also clears the recorded lookups, so each case sees only its own calls.
  void MapOwnDriveTo(const std::string& universalName, DWORD error = NO_ERROR) {
    g_universalName = universalName;
    g_universalError = error;
    g_lookedUp.clear();
    g_lookupLevels.clear();
    SetGetUniversalNameOverride(FakeGetUniversalName);
  }
  // Takes the strings by value so they outlive the call, and ends argv with nullptr as a C main
  // receives it; the count excludes that null.
  int Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return SetupMain(static_cast<int>(arguments.size()), argv.data());
  }
};

TEST_F(EntryTest, FailingFrameworkStartEndsWithOneAndOneLine) {
  g_frameworkStarts = FALSE;
  test::LogCapture log;
  // Exit 1 and no shell call: a failed framework start stops before any relaunch.
  EXPECT_EQ(Run({"setup.exe"}), 1);
  EXPECT_EQ(log.Lines(), (std::vector<test::LogLine>{
                             {LOG_ERROR, "Fatal Error: MFC initialization failed"}}));
  EXPECT_EQ(g_request.calls, 0);
}

TEST_F(EntryTest, PlainUserAsksForRunasAndEndsWithFive) {
  // Accepted or declined, the exit code is 5, so the shell's answer does not change it.
  for (BOOL accepted : {TRUE, FALSE}) {
    SCOPED_TRACE(accepted ? "request accepted" : "elevation declined");
    g_request = ShellRequest();
    g_shellAccepts = accepted;
    test::LogCapture log;
    EXPECT_EQ(Run({"C:\\setup\\setup.exe", "a"}), 5);
    // Exactly one line: no installer was constructed or asked anything.
    EXPECT_EQ(log.Lines(), (std::vector<test::LogLine>{
                               {LOG_ERROR, "User does not have Administrators local group."}}));
    ASSERT_EQ(g_request.calls, 1);
    EXPECT_EQ(g_request.verb, "runas");
    EXPECT_EQ(g_request.file, "C:\\setup\\setup.exe");
    EXPECT_EQ(g_request.parameters, "a");
  }
}

TEST_F(EntryTest, WhileAnotherRunHoldsTheLockAnAdministratorsStartEndsWith1618) {
  OtherRun other;
  ASSERT_TRUE(other.Held());
  g_isAdmin = TRUE;
  test::LogCapture log;
  EXPECT_EQ(Run({"setup.exe"}), ERROR_INSTALL_ALREADY_RUNNING);
  // Nothing else: no installer was constructed or asked anything.
  EXPECT_EQ(log.Lines(), (std::vector<test::LogLine>{
                             {LOG_ERROR, "Another setup is already running, last error: 1618."}}));
}

// A plain user's start only hands over: it takes no lock, so that it can
// neither block the elevated copy nor be blocked.
TEST_F(EntryTest, APlainUsersStartTakesNoLock) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "another run holds the lock" : "no other run");
    std::unique_ptr<OtherRun> other(held ? new OtherRun : nullptr);
    g_runLockFreeAtRelaunch = false;
    test::LogCapture log;
    EXPECT_EQ(Run({"setup.exe"}), 5);
    EXPECT_EQ(log.Lines(), (std::vector<test::LogLine>{
                               {LOG_ERROR, "User does not have Administrators local group."}}));
    // With no other run the lock was free during the hand-over, so this start did not hold it;
    // with OtherRun alive it was not free, which shows the sample does see other holders.
    EXPECT_EQ(g_runLockFreeAtRelaunch, !held);
  }
}

TEST_F(EntryTest, RelaunchRecordIsFilledAsTheShellExpects) {
  test::LogCapture log;
  Run({"setup.exe"});
  const SHELLEXECUTEINFOA& info = g_request.info;
  EXPECT_EQ(info.cbSize, sizeof(SHELLEXECUTEINFOA));
  // The mask is compared as a number; verb, file and parameters are checked by the relaunch tests.
  EXPECT_EQ(info.fMask, 0x140u);
  EXPECT_EQ(info.hwnd, nullptr);
  EXPECT_EQ(info.lpDirectory, nullptr);
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
  EXPECT_EQ(info.hInstApp, nullptr);
  EXPECT_EQ(info.lpIDList, nullptr);
  EXPECT_EQ(info.lpClass, nullptr);
}

struct RelaunchCase {
  std::vector<std::string> arguments;  // program path first
  bool hasParameters;
  const char* parameters;
};

TEST_F(EntryTest, RelaunchPassesArgumentsJoinedWithoutQuoting) {
  // The expected texts match joining with single spaces and dropping trailing spaces: "a","","b"
  // keeps its double space, and an all-empty tail leaves no parameters at all, passed as null.
  const RelaunchCase cases[] = {
      {{"setup.exe"}, false, ""},
      {{"setup.exe", "a", "b", "c"}, true, "a b c"},
      {{"setup.exe", "two words"}, true, "two words"},
      {{"setup.exe", "a", "", ""}, true, "a"},
      {{"setup.exe", "a", "b  "}, true, "a b"},
      {{"setup.exe", "a", "", "b"}, true, "a  b"},
      {{"setup.exe", "", ""}, false, ""},
      {{"..\\rel\\setup.exe", "x"}, true, "x"},
  };
  for (const RelaunchCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    g_request = ShellRequest();
    std::vector<std::string> arguments = c.arguments;
    // Unlike Run, there is no trailing nullptr here, because RelaunchElevated gets the count
    // explicitly.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    // No drive-lookup fake is installed here, so the real lookup answers and argv[0] is expected
    // to reach the shell unchanged.
    EXPECT_EQ(RelaunchElevated(static_cast<int>(argv.size()), argv.data()), 0u);
    ASSERT_EQ(g_request.calls, 1);
    EXPECT_EQ(g_request.file, c.arguments[0]);  // never made absolute
    EXPECT_EQ(g_request.hasParameters, c.hasParameters);
    EXPECT_EQ(g_request.parameters, c.parameters);
  }
}

TEST_F(EntryTest, DeclinedRelaunchReportsTheShellsError) {
  g_shellAccepts = FALSE;
  char program[] = "setup.exe";
  char* argv[] = {program, nullptr};
  // A declined request returns the shell's last error, ERROR_CANCELLED, as the DWORD result.
  EXPECT_EQ(RelaunchElevated(1, argv), static_cast<DWORD>(ERROR_CANCELLED));
}

TEST_F(EntryTest, PlainUserOnAMappedDriveAsksForTheProgramByItsUncPath) {
  MapOwnDriveTo("\\\\files\\deploy\\setup.exe");
  test::LogCapture log;
  EXPECT_EQ(Run({"Z:\\setup.exe", "a", "b"}), 5);
  ASSERT_EQ(g_request.calls, 1);
  EXPECT_EQ(g_request.file, "\\\\files\\deploy\\setup.exe");
  EXPECT_EQ(g_request.parameters, "a b");
  // The drive is looked up by the program's own full path, not by argv[0].
  EXPECT_EQ(g_lookedUp, std::vector<std::string>{OwnPath()});
  EXPECT_EQ(g_lookupLevels, std::vector<DWORD>{UNIVERSAL_NAME_INFO_LEVEL});
}

TEST_F(EntryTest, RelaunchNamesTheProgramByItsUncPathOnlyOnAMappedDrive) {
  const std::string longName = "\\\\files\\" + std::string(300, 'd') + "\\setup.exe";
  const struct {
    const char* what;
    const char* argv0;
    std::string universalName;
    DWORD lookupError;
    std::string expectedFile;
  } cases[] = {
      {"mapped drive", "Z:\\setup.exe", "\\\\files\\deploy\\setup.exe", NO_ERROR,
       "\\\\files\\deploy\\setup.exe"},
      {"mapped drive, relative argv[0]", "setup.exe", "\\\\files\\setup.exe", NO_ERROR,
       "\\\\files\\setup.exe"},
      {"UNC name longer than the first buffer", "Z:\\setup.exe", longName, NO_ERROR, longName},
      {"local drive", "C:\\setup\\setup.exe", "", ERROR_NOT_CONNECTED, "C:\\setup\\setup.exe"},
      {"local drive, relative argv[0]", "..\\rel\\setup.exe", "", ERROR_NOT_CONNECTED,
       "..\\rel\\setup.exe"},
      {"no network provider", "setup.exe", "", ERROR_NO_NETWORK, "setup.exe"},
  };
  // The lookup is keyed on the program's own path, so a relative argv[0] is replaced too; only a
  // lookup error such as ERROR_NOT_CONNECTED or ERROR_NO_NETWORK leaves argv[0] as given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_request = ShellRequest();
    MapOwnDriveTo(c.universalName, c.lookupError);
    std::string argv0 = c.argv0, argument = "x";
    char* argv[] = {&argv0[0], &argument[0], nullptr};
    EXPECT_EQ(RelaunchElevated(2, argv), 0u);
    ASSERT_EQ(g_request.calls, 1);
    EXPECT_EQ(g_request.file, c.expectedFile);
    EXPECT_EQ(g_request.parameters, "x");
  }
}

// Wine maps no network drive: the real lookup answers "not connected".
TEST(ProgramPathForElevatedCopy, RealLookupLeavesALocalPathAlone) {
  // A MAX_PATH name after the record is room enough for a local path, so the expected failure is
  // not a buffer-size answer.
  std::vector<char> record(sizeof(UNIVERSAL_NAME_INFOA) + MAX_PATH);
  DWORD size = static_cast<DWORD>(record.size());
  EXPECT_EQ(SeamGetUniversalName(OwnPath().c_str(), UNIVERSAL_NAME_INFO_LEVEL, record.data(),
                                 &size),
            static_cast<DWORD>(ERROR_NOT_CONNECTED));
  EXPECT_EQ(ProgramPathForElevatedCopy("setup.exe"), "setup.exe");
}

// A visible top-level window with the given title, destroyed with the object.
class TitledWindow {
 public:
  // A top-level, visible STATIC window; window_ is null if creation fails, which the tests assert
  // against.
  explicit TitledWindow(const char* title)
      : window_(CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50,
                                50, nullptr, nullptr, nullptr, nullptr)) {}
  ~TitledWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND Get() const { return window_; }

 private:
  HWND window_;
};

// A console of this program's own, with a visible window, while it lives
// (under CTest the tests have none); afterwards none, and the standard
// handles as they were.
class OwnConsole {
 public:
  // Saves the standard handles before FreeConsole and AllocConsole replace them, and shows the new
  // console's window in case it starts hidden.
  OwnConsole()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(GetStdHandle(STD_ERROR_HANDLE)) {
    FreeConsole();
    if (AllocConsole()) window_ = GetConsoleWindow();
    if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
  }
  ~OwnConsole() {
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
    SetStdHandle(STD_ERROR_HANDLE, error_);
  }
  OwnConsole(const OwnConsole&) = delete;
  OwnConsole& operator=(const OwnConsole&) = delete;

  HWND Window() const { return window_; }

 private:
  HANDLE input_, output_, error_;
  HWND window_ = nullptr;
};

// GetConsoleProcessList returns the number of processes attached to this console, or 0 without
// one; the 4-entry list is only scratch.
DWORD ConsoleProcessCount() {
  DWORD processes[4] = {};
  return GetConsoleProcessList(processes, 4);
}

TEST(HideConsoleWindow, HidesAConsoleOfItsOwn) {
  OwnConsole console;
  if (console.Window() == nullptr) GTEST_SKIP() << "no console window here";
  // A count of 1 means the console belongs to this process alone, which is the case
  // HideConsoleWindow hides.
  ASSERT_EQ(ConsoleProcessCount(), 1u);
  ASSERT_TRUE(IsWindowVisible(console.Window()));
  HideConsoleWindow();
  EXPECT_FALSE(IsWindowVisible(console.Window()));
}

// As when the operator starts setup.exe from a cmd window: the console is
// cmd's too, and its window carries cmd's title.
TEST(HideConsoleWindow, LeavesASharedConsoleAndTitledWindowsVisible) {
  OwnConsole console;
  if (console.Window() == nullptr) GTEST_SKIP() << "no console window here";
  // Putting the same title on the console and on an unrelated window checks that hiding does not
  // go by title.
  ASSERT_TRUE(SetConsoleTitleA("Administrator: Command Prompt 4711"));
  TitledWindow titled("Administrator: Command Prompt 4711");
  ASSERT_NE(titled.Get(), nullptr);

  std::string commandLine =
      "\"" + test::ModuleFolder() + "\\..\\fixtures\\child_helper\\child_helper.exe\" sleep 60000";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // The child inherits this console by default, making it shared; polling up to 500 times at 10
  // ms, 5 seconds in all, waits for it to attach.
  ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << GetLastError();
  for (int i = 0; i < 500 && ConsoleProcessCount() < 2; ++i) Sleep(10);
  EXPECT_EQ(ConsoleProcessCount(), 2u);

  // Neither window may be hidden: the console has a second process, and the titled window is not
  // the console's.
  HideConsoleWindow();
  EXPECT_TRUE(IsWindowVisible(console.Window()));
  EXPECT_TRUE(IsWindowVisible(titled.Get()));
  // The child would otherwise sleep for 60 seconds; terminating it and waiting frees its handles
  // before the test ends.
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST(HideConsoleWindow, WithoutAConsoleHidesNothing) {
  char title[MAX_PATH] = {};
  GetConsoleTitleA(title, MAX_PATH);
  FreeConsole();
  ASSERT_EQ(GetConsoleWindow(), nullptr);
  TitledWindow window(title);  // "": what FindWindowA once took for ours
  ASSERT_NE(window.Get(), nullptr);
  HideConsoleWindow();
  // With no console, even a window titled as the console was must stay visible.
  EXPECT_TRUE(IsWindowVisible(window.Get()));
}

}  // namespace
