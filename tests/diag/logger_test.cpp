/*
 * Tests the logging calls WriteLog and WriteLogF through three outputs. The console fallback is
 * checked by running the log_probe fixture as a child process and comparing its standard output
 * byte for byte. The QRVD_DEBUG mailslot is checked by reading here what a child wrote to it. A
 * recording logging library, copied beside the test program, is checked by reading its lines back
 * through its TestLoggingState export. The library stays loaded between lines, so each library
 * test frees it in TearDown before deleting the file. StdoutCapture points this process's
 * descriptor 1 at a file, so a test can prove that nothing reached the console.
 */
#include "diag/logger.h"

#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>

#include <string>
#include <thread>

#include "sys/handles.h"
#include "sys/later_windows_testing.h"
#include "tests/common/test_support.h"
#include "tests/fixtures/test_logging_dll/test_logging_state.h"

// The program defines its one channel during static initialisation; so does
// this test program.
CDebugChannel theDebugChannel;

namespace {

// The name must match the mailslot the logger writes to, because the reader created here and the
// child's writer meet only through this name.
const char kMailslot[] = "\\\\.\\mailslot\\QRVD_DEBUG";

// Fixtures sit in a sibling of the test program's folder, so the path goes up one level:
// ModuleFolder()\..\fixtures\<relative>.
std::string FixturePath(const std::string& relative) {
  return test::ModuleFolder() + "\\..\\fixtures\\" + relative;
}

// The program path is quoted so that folders with spaces stay one token; `arguments` is passed
// through unchanged and is read by log_probe as a list of actions such as text:, format:, signal:
// and wait:.
std::string ProbeCommand(const std::string& arguments) {
  return "\"" + FixturePath("log_probe\\log_probe.exe") + "\" " + arguments;
}

// Reads one pending mailslot message, or returns false when none is waiting.
bool ReadMessage(HANDLE mailslot, std::string* message) {
  // `next` receives the size of the next waiting message and `count` the number of waiting
  // messages; only `next` is used afterwards.
  DWORD next = 0, count = 0;
  // A failed call and MAILSLOT_NO_MESSAGE both count as "nothing waiting", so the callers' loops
  // and EXPECT_FALSE checks end there.
  if (!GetMailslotInfo(mailslot, nullptr, &next, &count, nullptr) || next == MAILSLOT_NO_MESSAGE) {
    return false;
  }
  // The buffer is sized to exactly one message, because a mailslot ReadFile returns a whole
  // message; resize then keeps only the bytes actually read.
  std::string buffer(next, '\0');
  DWORD read = 0;
  if (!ReadFile(mailslot, &buffer[0], next, &read, nullptr)) return false;
  buffer.resize(read);
  *message = buffer;
  return true;
}

// One probe run: the arguments given to log_probe and the exact bytes expected on its standard
// output.
struct ConsoleCase {
  const char* arguments;
  const char* expectedOutput;
};

TEST(LoggerFallback, WritesTextAndCrLfToStandardOutput) {
  // Every line ends in CR LF. Percent signs in plain text are printed as they stand ("100%%s%d"
  // comes out unchanged). The probe's format action yields "warn!". A null text or null format
  // prints nothing and does not stop the lines after it.
  const ConsoleCase cases[] = {
      {"text:hello", "hello\r\n"},
      {"error:a \"text:100%%s%d\"", "a\r\n100%%s%d\r\n"},
      {"format:warn", "warn!\r\n"},
      {"null-text null-format", ""},
      {"text:1 null-text text:2", "1\r\n2\r\n"},
  };
  // Each case starts its own child process, so no logger state carries over from one case to the
  // next.
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A nonzero startError means the probe never ran; the exit code and output would then mean
    // nothing, so the case stops here.
    const test::ChildResult result = test::RunChild(ProbeCommand(c.arguments));
    ASSERT_EQ(result.startError, 0u);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.output, c.expectedOutput);
  }
}

// 1500 characters exceed the line limit. Both the console and the capture keep the first 1023
// characters, and the console still adds CR LF after the cut.
TEST(LoggerFallback, FormattedLineIsCutAt1023Characters) {
  const test::ChildResult result = test::RunChild(ProbeCommand("long:1500"));
  EXPECT_EQ(result.output, std::string(1023, 'y') + "\r\n");

  // LogCapture takes the lines logged in this process, so the same cut is also checked without a
  // child process, together with the level.
  test::LogCapture capture;
  WriteLogF(LOG_ERROR, "%s", std::string(1500, 'z').c_str());
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].text, std::string(1023, 'z'));
  EXPECT_EQ(capture.Lines()[0].level, LOG_ERROR);
}

// Only child processes write to the mailslot in these tests: under Wine a
// reader cannot be created again while a writer's handle is open, and the
// channel keeps its handle open.
class LoggerMailslot : public ::testing::Test {
 protected:
  // Reset takes ownership of the new handle. Maximum message size 0 allows any size, and read
  // timeout 0 makes ReadMessage return at once when the slot is empty.
  void CreateReader() {
    reader_.Reset(CreateMailslotA(kMailslot, 0, 0, nullptr));
    ASSERT_TRUE(reader_.IsValid()) << GetLastError();
  }
  UniqueFileHandle reader_;
};

// Three logged lines become three messages, each carrying its text with no CR LF, and the percent
// sign is passed as it stands.
TEST_F(LoggerMailslot, EachLineIsOneMessageWithExactlyItsText) {
  CreateReader();
  const test::ChildResult result = test::RunChild(ProbeCommand("text:first \"text:100% sure\" format:x"));
  ASSERT_EQ(result.exitCode, 0u);
  std::string message;
  const char* expected[] = {"first", "100% sure", "x!"};
  for (const char* text : expected) {
    ASSERT_TRUE(ReadMessage(reader_.Get(), &message));
    EXPECT_EQ(message, text);
  }
  // No fourth message is waiting, so the logger sent nothing beyond the three lines.
  EXPECT_FALSE(ReadMessage(reader_.Get(), &message));
}

// The probe logs "lost" while no reader exists, sets log_probe_logged, and waits for log_probe_go.
// Only then is the reader created, so only "kept" reaches the mailslot, while the console gets
// both lines. The named events are manual-reset and start unsignalled.
TEST_F(LoggerMailslot, OpensLazilyOnceAReaderExists) {
  UniqueHandleNull logged(CreateEventA(nullptr, TRUE, FALSE, "log_probe_logged"));
  UniqueHandleNull go(CreateEventA(nullptr, TRUE, FALSE, "log_probe_go"));
  test::ChildResult result;
  std::thread probe([&] {
    result = test::RunChild(
        ProbeCommand("text:lost signal:log_probe_logged wait:log_probe_go text:kept"));
  });
  // The 60-second bound makes a hung probe fail the test instead of blocking it.
  ASSERT_EQ(WaitForSingleObject(logged.Get(), 60000), WAIT_OBJECT_0);
  CreateReader();
  SetEvent(go.Get());
  // `result` is written on the probe thread, so it is read only after join.
  probe.join();
  ASSERT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.output, "lost\r\nkept\r\n");
  std::string message;
  ASSERT_TRUE(ReadMessage(reader_.Get(), &message));
  EXPECT_EQ(message, "kept");
  EXPECT_FALSE(ReadMessage(reader_.Get(), &message));
}

// Captures what this process writes to standard output while it lives.
class StdoutCapture {
 public:
  // Flushing first sends buffered output to the real console. _dup keeps a copy of descriptor 1,
  // and _dup2 points descriptor 1 at the file. The FILE* can then be closed, because descriptor 1
  // holds its own reference to the file.
  StdoutCapture() : path_(folder_.Join("stdout.txt")) {
    std::fflush(stdout);
    saved_ = _dup(_fileno(stdout));
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    _dup2(_fileno(file), _fileno(stdout));
    std::fclose(file);
  }
  ~StdoutCapture() { Restore(); }
  // Restore runs first so that everything written has been flushed into the file before the file
  // is read.
  std::string Take() {
    Restore();
    return test::ReadFileText(path_);
  }

 private:
  // saved_ is -1 once restored, so calling Take and then the destructor restores only once.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
    saved_ = -1;
  }
  test::ScratchFolder folder_;
  std::string path_;
  int saved_ = -1;
};

// The library is looked for beside the running program, so these tests put
// the recording stand-in there and take it away again.
class LoggerLibrary : public ::testing::Test {
 protected:
  // The logger looks for TallyxDll.dll beside the running program, so the copy goes into the test
  // program's own folder.
  void SetUp() override { libraryPath_ = test::ModuleFolder() + "\\TallyxDll.dll"; }
  // The library is freed before the file is deleted, because Windows does not delete a DLL that is
  // still loaded.
  void TearDown() override {
    FreeLoggingLibrary();
    DeleteFileA(libraryPath_.c_str());
  }
  // FALSE lets the copy overwrite a file left by an earlier test.
  void PlaceLibrary() {
    ASSERT_TRUE(CopyFileA(FixturePath("test_logging_dll\\TallyxDll.dll").c_str(),
                          libraryPath_.c_str(), FALSE))
        << GetLastError();
  }
  // GetModuleHandleA finds the module only if the logger already loaded it, so this returns null,
  // without loading anything, when no line has loaded the library yet or when the export is
  // absent.
  TestLoggingRecord* Record() {
    HMODULE library = GetModuleHandleA(libraryPath_.c_str());
    if (library == nullptr) return nullptr;
    auto state = reinterpret_cast<TestLoggingStateFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "TestLoggingState")));
    return state != nullptr ? state() : nullptr;
  }
  std::string libraryPath_;
};

// With the library present, neither call writes to standard output, and both lines reach the
// library with their levels; the WriteLogF line arrives already formatted.
TEST_F(LoggerLibrary, LinesGoToTheObjectOnly) {
  PlaceLibrary();
  StdoutCapture console;
  WriteLog(LOG_WARNING, "to the object 100%");
  WriteLogF(LOG_ERROR, "formatted %d", 7);
  EXPECT_EQ(console.Take(), "");

  TestLoggingRecord* record = Record();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->lineCount, 2);
  EXPECT_EQ(record->levels[0], LOG_WARNING);
  EXPECT_STREQ(record->texts[0], "to the object 100%");
  EXPECT_EQ(record->levels[1], LOG_ERROR);
  EXPECT_STREQ(record->texts[1], "formatted 7");
}

// The factory is called once for each line, with the id of the thread that logs it: one line on
// each of two threads gives two calls, and the last one carries the other thread's id.
TEST_F(LoggerLibrary, FactoryGetsTheLoggingThreadsIdForEveryLine) {
  PlaceLibrary();
  WriteLog(LOG_INFO, "main thread");
  TestLoggingRecord* record = Record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->lastFactoryThreadId, GetCurrentThreadId());

  DWORD otherThread = 0;
  std::thread([&] {
    otherThread = GetCurrentThreadId();
    WriteLog(LOG_INFO, "other thread");
  }).join();
  EXPECT_EQ(record->lastFactoryThreadId, otherThread);
  EXPECT_EQ(record->factoryCalls, 2);
}

// Freeing first keeps a library from an earlier test out of the way. The line logged before the
// copy goes to the console; the line logged after it loads the library and goes there only.
TEST_F(LoggerLibrary, LibraryPlacedWhileRunningIsUsedFromTheNextLine) {
  FreeLoggingLibrary();
  StdoutCapture console;
  WriteLog(LOG_INFO, "no library yet");
  PlaceLibrary();
  WriteLog(LOG_INFO, "now the library");
  TestLoggingRecord* record = Record();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->lineCount, 1);
  EXPECT_STREQ(record->texts[0], "now the library");
  EXPECT_EQ(console.Take(), "no library yet\r\n");
}

// The first line loads the library so that Record can find it. When the factory then returns null,
// that one line falls back to the console and lineCount stays at 1.
TEST_F(LoggerLibrary, FactoryReturningNullFallsBackForThatLine) {
  PlaceLibrary();
  WriteLog(LOG_INFO, "loads the library");
  TestLoggingRecord* record = Record();
  ASSERT_NE(record, nullptr);
  record->factoryReturnsNull = TRUE;
  StdoutCapture console;
  WriteLog(LOG_INFO, "fallback line");
  EXPECT_EQ(console.Take(), "fallback line\r\n");
  EXPECT_EQ(record->lineCount, 1);
}

// A library that cannot load without the second library it imports, which
// lies beside it; once with the search flags of later Windows versions, once
// with the flag that Windows XP takes.
TEST(LoggerLibraryImports, LibraryFindsTheDllItImportsBesideItself) {
  // Both DLLs are copied into the test program's folder, and the recording library writes one
  // "level<TAB>text" line to the file named by TEST_LOGGING_RECORD_FILE for each logged line.
  const std::string folder = test::ModuleFolder();
  const char* const files[] = {"TallyxDll.dll", "tallyx_record_helper.dll"};
  test::ScratchFolder records("lr");
  const std::string record = records.Join("record.txt");
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", record.c_str());
  // With `hidden` true the logger cannot see the newer loader functions, so it takes the path for
  // Windows XP; each pass must still find the imported DLL beside the library.
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "later functions hidden" : "later functions available");
    for (const char* file : files) {
      ASSERT_TRUE(CopyFileA(FixturePath(std::string("logging_dll_with_import\\") + file).c_str(),
                            (folder + "\\" + file).c_str(), FALSE))
          << file << " " << GetLastError();
    }
    HideLaterWindowsFunctions(hidden);
    WriteLog(LOG_WARNING, hidden ? "hidden" : "available");
    // The newer functions are restored before the library is freed and the files are deleted, so
    // the second pass loads the library afresh and later tests see the usual functions.
    HideLaterWindowsFunctions(false);
    FreeLoggingLibrary();
    for (const char* file : files) DeleteFileA((folder + "\\" + file).c_str());
  }
  // Clearing the variable stops later tests' libraries from writing to this record.
  SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", nullptr);
  EXPECT_EQ(test::ReadFileText(record), "16\tavailable\n16\thidden\n");
}

}  // namespace
