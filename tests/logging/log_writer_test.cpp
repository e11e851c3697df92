/*
 * Checks CLogWriter end to end: each Write appends one formatted line to the log file, after a run
 * header written once per writer, and sends the bare text as one message to the mailslot named at
 * construction. Tests read the file back with ParseLogFile and the mailslot with a reader they
 * create themselves, which must exist before the Write whose message it is to see. Also covered
 * are missing folders, null text, many threads at once, and files that cannot be written.
 */
#include "logging/log_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sys/handles.h"
#include "tests/common/test_support.h"
#include "tests/logging/logging_test_util.h"

namespace {

using logtest::LogFileLine;
using logtest::ParseLogFile;
using logtest::TextsOf;

// A mailslot of the test's own, so that these tests need no viewer.
std::string TestMailslotName() {
  return "\\\\.\\mailslot\\logging_tests_" + std::to_string(GetCurrentProcessId());
}

// Returns false when the slot is empty or a call fails, which ends the loop in ReadAllMessages.
bool ReadMessage(HANDLE mailslot, std::string* message) {
  DWORD next = 0;
  if (!GetMailslotInfo(mailslot, nullptr, &next, nullptr, nullptr) ||
      next == MAILSLOT_NO_MESSAGE) {
    return false;
  }
  // One byte larger than the message, though only next bytes are read; the resize trims to what
  // was read.
  std::string buffer(next + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(mailslot, &buffer[0], next, &read, nullptr)) return false;
  buffer.resize(read);
  *message = buffer;
  return true;
}

std::vector<std::string> ReadAllMessages(HANDLE mailslot) {
  std::vector<std::string> messages;
  std::string message;
  while (ReadMessage(mailslot, &message)) messages.push_back(message);
  return messages;
}

// The run header records the running program's path, which the header test compares with this.
std::string ThisProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

class LogWriterTest : public ::testing::Test {
 protected:
  // A base folder, a folder below it and a file name; FilePath joins them, here into
  // <scratch>\logs\run.log.
  LogLocation Location() const { return {folder_.Path(), "logs", "run.log"}; }
  std::string LogPath() const { return Location().FilePath(); }
  std::vector<LogFileLine> ReadLog() const { return ParseLogFile(test::ReadFileText(LogPath())); }

  // Each test gets its own scratch folder, so no log is left over from another test.
  test::ScratchFolder folder_{"lw"};
};

// Levels 4, 8 and 16 get names while 5 stays "5"; the first argument is written as the thread id,
// e.g. 111; "100%s" is not expanded.
TEST_F(LogWriterTest, WritesTheRunHeaderThenOneLinePerCall) {
  {
    CLogWriter writer(Location(), TestMailslotName());
    writer.Write(111, 4, "first");
    writer.Write(222, 8, "second 100%s");
    writer.Write(333, 16, "third");
    writer.Write(444, 5, "fourth");
  }
  const std::vector<LogFileLine> lines = ReadLog();
  // One header plus the four lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].isHeader);
  EXPECT_EQ(lines[0].exePath, ThisProgram());
  EXPECT_EQ(lines[0].processId, GetCurrentProcessId());
  const struct {
    const char* level;
    DWORD threadId;
    const char* text;
  } expected[] = {
      {"INFO", 111, "first"}, {"ERROR", 222, "second 100%s"}, {"WARNING", 333, "third"},
      {"5", 444, "fourth"}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(lines[i + 1].isHeader);
    EXPECT_EQ(lines[i + 1].level, expected[i].level);
    EXPECT_EQ(lines[i + 1].threadId, expected[i].threadId);
    EXPECT_EQ(lines[i + 1].text, expected[i].text);
  }
}

// Three levels of missing folders are created on the first write.
TEST_F(LogWriterTest, CreatesMissingFolders) {
  const std::string deep = folder_.Join("a\\b\\c\\deep.log");
  CLogWriter writer({folder_.Path(), "a\\b\\c", "deep.log"}, TestMailslotName());
  writer.Write(1, 4, "line");
  EXPECT_EQ(TextsOf(ParseLogFile(test::ReadFileText(deep))), std::vector<std::string>{"line"});
}

// Each writer writes its own header, and the second run appends after the first run's lines
// instead of replacing them.
TEST_F(LogWriterTest, AppendsAcrossRunsWithAHeaderEach) {
  {
    CLogWriter firstRun(Location(), TestMailslotName());
    firstRun.Write(1, 4, "a");
    firstRun.Write(1, 4, "b");
  }
  {
    CLogWriter secondRun(Location(), TestMailslotName());
    secondRun.Write(1, 8, "c");
  }
  const std::vector<LogFileLine> lines = ReadLog();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].isHeader);
  EXPECT_EQ(lines[1].text, "a");
  EXPECT_EQ(lines[2].text, "b");
  EXPECT_TRUE(lines[3].isHeader);
  EXPECT_EQ(lines[4].text, "c");
}

// A null text writes not even the header: the file is never created.
TEST_F(LogWriterTest, NullTextWritesNothing) {
  CLogWriter writer(Location(), TestMailslotName());
  writer.Write(1, 4, nullptr);
  EXPECT_EQ(GetFileAttributesA(LogPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// Four threads write 50 lines each through one writer; every line must parse whole, and each
// thread's lines must keep their order 0 to 49, although threads may interleave.
TEST_F(LogWriterTest, LinesFromManyThreadsStayWholeAndInTheirOrder) {
  const int kThreads = 4, kLinesEach = 50;
  {
    CLogWriter writer(Location(), TestMailslotName());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&writer, t] {
        for (int i = 0; i < kLinesEach; ++i) {
          writer.Write(static_cast<DWORD>(t), 4, ("thread " + std::to_string(t) + " line " +
                                                  std::to_string(i))
                                                     .c_str());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::vector<LogFileLine> lines = ReadLog();
  // One header plus 4 × 50 = 200 lines.
  ASSERT_EQ(lines.size(), 1u + kThreads * kLinesEach);
  EXPECT_TRUE(lines[0].isHeader);
  // next[t] is the line number expected next from thread t.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 1; i < lines.size(); ++i) {
    const DWORD t = lines[i].threadId;
    ASSERT_LT(t, static_cast<DWORD>(kThreads));
    EXPECT_EQ(lines[i].text,
              "thread " + std::to_string(t) + " line " + std::to_string(next[t]++));
  }
}

// A log location that `block` makes unwritable; a handle it leaves in
// `holder` keeps it so until the holder is closed. A read-only file is no
// such case here: Wine, running as root, writes to it all the same.
struct UnwritableCase {
  const char* name;
  std::function<void(const std::string& logPath, UniqueFileHandle* holder)> block;
  const char* contentAfter;  // the log file's content afterwards, or null: no file
};

class LogWriterUnwritable : public LogWriterTest {};

// In each case the line is dropped from the file without any message about it, both lines still
// reach the mailslot, and a file held open keeps its earlier content.
TEST_F(LogWriterUnwritable, DropsTheFileLineSilentlyAndStillForwards) {
  const UnwritableCase cases[] = {
      {"the folder is a file",
       [](const std::string& logPath, UniqueFileHandle*) {
         // The folder part of the log path, <scratch>\logs, becomes a plain file, so no folder can
         // be created there.
         std::string folder = logPath.substr(0, logPath.rfind('\\'));
         ASSERT_TRUE(test::WriteFileText(folder, "not a folder"));
       },
       nullptr},
      {"the log file is a folder",
       [](const std::string& logPath, UniqueFileHandle*) {
         ASSERT_TRUE(test::CreateFolders(logPath));
       },
       nullptr},
      {"the log file is held open without sharing",
       [](const std::string& logPath, UniqueFileHandle* holder) {
         ASSERT_TRUE(test::WriteFileText(logPath, "kept\r\n"));
         // Share mode 0 makes the writer's own open fail for as long as this handle lives.
         holder->Reset(CreateFileA(logPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
         ASSERT_TRUE(holder->IsValid());
       },
       "kept\r\n"},
  };
  for (const UnwritableCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder folder("lu");
    const std::string logPath = folder.Join("logs\\run.log");
    UniqueFileHandle holder;
    c.block(logPath, &holder);

    UniqueFileHandle reader(CreateMailslotA(TestMailslotName().c_str(), 0, 0, nullptr));
    ASSERT_TRUE(reader.IsValid()) << GetLastError();
    {
      CLogWriter writer({folder.Path(), "logs", "run.log"}, TestMailslotName());
      writer.Write(1, 8, "dropped from the file");
      writer.Write(1, 4, "also dropped");
    }
    EXPECT_EQ(ReadAllMessages(reader.Get()),
              (std::vector<std::string>{"dropped from the file", "also dropped"}));
    // Closed before reading the file back, since the holder allows no sharing.
    holder.Close();
    if (c.contentAfter != nullptr) {
      EXPECT_EQ(test::ReadFileText(logPath), c.contentAfter);
    }
  }
}

// A failed open does not stop the writer: it tries again on the next Write. The file ends with a
// single header, so the header was not written during the failed attempt either.
TEST_F(LogWriterUnwritable, LaterLineReachesTheFileOnceItIsWritableAgain) {
  ASSERT_TRUE(test::WriteFileText(LogPath(), ""));
  UniqueFileHandle holder(CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.IsValid());
  CLogWriter writer(Location(), TestMailslotName());
  writer.Write(1, 4, "lost");
  holder.Close();
  writer.Write(1, 4, "kept");
  const std::vector<LogFileLine> lines = ReadLog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].isHeader);
  EXPECT_EQ(lines[1].text, "kept");
}

class LogWriterMailslot : public LogWriterTest {
 protected:
  // The reader is created on demand, so each test decides whether and when a reader exists.
  void CreateReader() {
    reader_.Reset(CreateMailslotA(TestMailslotName().c_str(), 0, 0, nullptr));
    ASSERT_TRUE(reader_.IsValid()) << GetLastError();
  }
  UniqueFileHandle reader_;
};

// The mailslot message is the bare text, without timestamp, level or line end, and "%d" is not
// expanded.
TEST_F(LogWriterMailslot, EachLineIsOneMessageWithExactlyItsText) {
  CreateReader();
  CLogWriter writer(Location(), TestMailslotName());
  writer.Write(1, 4, "one");
  writer.Write(2, 16, "two 100% %d");
  writer.Write(3, 8, "three");
  EXPECT_EQ(ReadAllMessages(reader_.Get()),
            (std::vector<std::string>{"one", "two 100% %d", "three"}));
}

// With no reader the write still reaches the file.
TEST_F(LogWriterMailslot, WithoutReaderOnlyTheFileGetsTheLine) {
  CLogWriter writer(Location(), TestMailslotName());
  writer.Write(1, 4, "unseen");
  EXPECT_EQ(TextsOf(ReadLog()), std::vector<std::string>{"unseen"});
}

// Only a reader that comes later: under Wine a write to a mailslot whose
// reader has gone still succeeds, and the name stays taken while a writer
// holds it, so a reader that comes back cannot be shown here.
TEST_F(LogWriterMailslot, FindsAReaderThatCameLater) {
  // This line goes only to the file; the writer looks for a reader again on a later Write, so the
  // next line reaches it.
  CLogWriter writer(Location(), TestMailslotName());
  writer.Write(1, 4, "before any reader");
  CreateReader();
  writer.Write(1, 4, "with a reader");
  EXPECT_EQ(ReadAllMessages(reader_.Get()), std::vector<std::string>{"with a reader"});
  EXPECT_EQ(TextsOf(ReadLog()),
            (std::vector<std::string>{"before any reader", "with a reader"}));
}

}  // namespace
