// The log file's guard: what a plain user could prepare below the common
// application data folder before an elevated run. Under Wine, a Linux link
// to a folder shows as a reparse point (by path), a file's hard links are
// counted, and a folder of another Linux user has an owner that is none of
// ours; Linux links and owners are made through Wine's Linux side.
#include "logging/guarded_log_file.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logging/log_writer.h"
#include "sys/handles.h"
#include "tests/common/test_support.h"
#include "tests/logging/logging_test_util.h"

namespace {

// Named after the process id, so each test process reads its own mailslot; the writer under test
// is given this same name.
std::string TestMailslotName() {
  return "\\\\.\\mailslot\\guard_tests_" + std::to_string(GetCurrentProcessId());
}

// Drains every queued message: GetMailslotInfo reports the next message's size, and the loop stops
// when it fails or reports MAILSLOT_NO_MESSAGE. The mailslots here are created with a read timeout
// of 0, so nothing waits for later messages.
std::vector<std::string> ReadAllMessages(HANDLE mailslot) {
  std::vector<std::string> messages;
  DWORD next = 0;
  while (GetMailslotInfo(mailslot, nullptr, &next, nullptr, nullptr) &&
         next != MAILSLOT_NO_MESSAGE) {
    // Sized to the reported length so that one ReadFile takes the whole message; the resize then
    // trims to what was actually read.
    std::string message(next, '\0');
    DWORD read = 0;
    if (!ReadFile(mailslot, &message[0], next, &read, nullptr)) break;
    message.resize(read);
    messages.push_back(message);
  }
  return messages;
}

// A place prepared in `base` (which also holds "elsewhere", where a link may
// lead) before the writer writes to base\Tallyx\Logs\run.log.
struct RefusedCase {
  const char* name;
  // May use ASSERT_*, which returns only from the lambda, so the test checks HasFatalFailure after
  // calling it.
  std::function<void(const std::string& base)> prepare;
  const char* refusedPath;  // below base
  const char* reason;
  const char* untouchedFile;  // below base: its content stays "kept\r\n"; or null
};

// Each case plants one thing the guard must refuse: a link or a foreign owner at the log folder or
// its parent, or a log file with a second hard link. The expected message names the first refused
// element, e.g. "Tallyx" rather than "Tallyx\Logs" when the parent is the link.
const RefusedCase kRefusedCases[] = {
    {"the log folder is a link to another folder",
     [](const std::string& base) {
       ASSERT_TRUE(test::CreateFolders(base + "\\Tallyx"));
       ASSERT_TRUE(test::MakeLinuxSymlink(base + "\\elsewhere", base + "\\Tallyx\\Logs"));
     },
     "Tallyx\\Logs", "is a link.", nullptr},
    {"the log folder is a relative link",
     [](const std::string& base) {
       ASSERT_TRUE(test::CreateFolders(base + "\\Tallyx"));
       // The target is resolved from the link's own folder, so from base\Tallyx it leads to
       // base\elsewhere; the guard must refuse a relative link just as an absolute one.
       ASSERT_TRUE(test::MakeLinuxSymlink("../elsewhere", base + "\\Tallyx\\Logs"));
     },
     "Tallyx\\Logs", "is a link.", nullptr},
    {"the parent folder is a link",
     [](const std::string& base) {
       // elsewhere\Logs exists, so base\Tallyx\Logs would resolve through the link; the guard must
       // still refuse at Tallyx.
       ASSERT_TRUE(test::CreateFolders(base + "\\elsewhere\\Logs"));
       ASSERT_TRUE(test::MakeLinuxSymlink(base + "\\elsewhere", base + "\\Tallyx"));
     },
     "Tallyx", "is a link.", nullptr},
    {"the log folder belongs to another account",
     [](const std::string& base) {
       ASSERT_TRUE(test::CreateFolders(base + "\\Tallyx\\Logs"));
       // "nobody" is a Linux user that maps to none of our accounts, which the guard reports as
       // not owned by SYSTEM or Administrators.
       ASSERT_TRUE(test::ChangeLinuxOwner(base + "\\Tallyx\\Logs", "nobody"));
     },
     "Tallyx\\Logs", "is not owned by SYSTEM or Administrators.", nullptr},
    {"the parent folder belongs to another account",
     [](const std::string& base) {
       ASSERT_TRUE(test::CreateFolders(base + "\\Tallyx"));
       ASSERT_TRUE(test::ChangeLinuxOwner(base + "\\Tallyx", "nobody"));
     },
     "Tallyx", "is not owned by SYSTEM or Administrators.", nullptr},
    {"the log file has a second name elsewhere",
     [](const std::string& base) {
       // victim.txt becomes the log file's second name; its content must stay "kept\r\n", so
       // nothing may be appended through run.log.
       ASSERT_TRUE(test::WriteFileText(base + "\\elsewhere\\victim.txt", "kept\r\n"));
       ASSERT_TRUE(test::CreateFolders(base + "\\Tallyx\\Logs"));
       ASSERT_TRUE(CreateHardLinkA((base + "\\Tallyx\\Logs\\run.log").c_str(),
                                   (base + "\\elsewhere\\victim.txt").c_str(), nullptr));
     },
     "Tallyx\\Logs\\run.log", "has 2 hard links.", "elsewhere\\victim.txt"},
};

// For each case: a fresh scratch folder, a new reader, two Write calls, then checks that the
// refusal arrives first and only once although Write ran twice, and that nothing was created where
// a link leads.
TEST(LogFileGuard, RefusesAPreparedPlaceAndSaysWhyOnceThroughTheMailslot) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder base("lg");
    ASSERT_TRUE(test::CreateFolders(base.Join("elsewhere")));
    c.prepare(base.Path());
    // An ASSERT inside prepare ended only the lambda; this stops the whole test when preparation
    // failed.
    if (::testing::Test::HasFatalFailure()) return;

    // Created after preparation and freed at the end of each pass, so the next case can take the
    // same name again.
    UniqueFileHandle reader(CreateMailslotA(TestMailslotName().c_str(), 0, 0, nullptr));
    ASSERT_TRUE(reader.IsValid()) << GetLastError();
    {
      // The writer is destroyed at the end of this block, before any message is read.
      CLogWriter writer({base.Path(), "Tallyx\\Logs", "run.log"}, TestMailslotName());
      writer.Write(1, 8, "first");
      writer.Write(1, 4, "second");
    }
    // E.g. for the parent-link case: "Log file not written: '<base>\Tallyx' is a link."
    const std::string why =
        "Log file not written: '" + base.Join(c.refusedPath) + "' " + c.reason;
    EXPECT_EQ(ReadAllMessages(reader.Get()), (std::vector<std::string>{why, "first", "second"}));

    // Collects what lies in elsewhere besides what preparation put there itself (Logs and
    // victim.txt); any other entry was written through a link.
    std::vector<std::string> left;
    WIN32_FIND_DATAA found;
    UniqueFindHandle find(FindFirstFileA(base.Join("elsewhere\\*").c_str(), &found));
    // When FindFirstFileA fails the handle is invalid and the loop does not run.
    for (bool more = find.IsValid(); more; more = FindNextFileA(find.Get(), &found)) {
      const std::string name = found.cFileName;
      if (name != "." && name != ".." && name != "Logs" && name != "victim.txt") {
        left.push_back(name);
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "written where a link leads";
    // Covers the parent-link case, where following the link would make elsewhere\Logs the log
    // folder.
    EXPECT_EQ(GetFileAttributesA(base.Join("elsewhere\\Logs\\run.log").c_str()),
              INVALID_FILE_ATTRIBUTES);
    if (c.untouchedFile != nullptr) {
      EXPECT_EQ(test::ReadFileText(base.Join(c.untouchedFile)), "kept\r\n");
    }
  }
}

// A first refusal does not stop later writes: once the link is gone and Tallyx\Logs no longer
// exists, the next Write creates the folder and writes the line there.
TEST(LogFileGuard, WritesOnceTheFolderIsItsOwnAgain) {
  test::ScratchFolder base("lg");
  ASSERT_TRUE(test::CreateFolders(base.Join("elsewhere")));
  ASSERT_TRUE(test::CreateFolders(base.Join("Tallyx")));
  ASSERT_TRUE(test::MakeLinuxSymlink(base.Join("elsewhere"), base.Join("Tallyx\\Logs")));
  CLogWriter writer({base.Path(), "Tallyx\\Logs", "run.log"}, TestMailslotName());
  writer.Write(1, 4, "refused");
  // Removes the link itself; the two checks after it confirm that the link is gone while its
  // target folder is still there.
  test::RemoveTree(base.Join("Tallyx\\Logs"));
  ASSERT_EQ(GetFileAttributesA(base.Join("Tallyx\\Logs").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_NE(GetFileAttributesA(base.Join("elsewhere").c_str()), INVALID_FILE_ATTRIBUTES);
  writer.Write(1, 4, "written");
  // Only "written" is in the file: "refused" reached no file on disk.
  EXPECT_EQ(logtest::TextsOf(logtest::ParseLogFile(
                test::ReadFileText(base.Join("Tallyx\\Logs\\run.log")))),
            std::vector<std::string>{"written"});
}

// An ordinary failure, here Tallyx being a file, gives an invalid handle and an empty refusal
// text, so no refusal is reported for it.
TEST(LogFileGuard, PlainFailuresStaySilent) {
  test::ScratchFolder base("lg");
  ASSERT_TRUE(test::WriteFileText(base.Join("Tallyx"), "a file where a folder belongs"));
  UniqueFileHandle reader(CreateMailslotA(TestMailslotName().c_str(), 0, 0, nullptr));
  ASSERT_TRUE(reader.IsValid()) << GetLastError();
  // Pre-filled so the test shows that OpenGuardedLogFile sets it to empty.
  std::string refusal = "before";
  UniqueFileHandle file(OpenGuardedLogFile({base.Path(), "Tallyx\\Logs", "run.log"}, &refusal));
  EXPECT_FALSE(file.IsValid());
  EXPECT_EQ(refusal, "");
}

// What Wine cannot show: it keeps no owner or DACL of its files. What the
// created folders get is read back from the descriptor itself.
TEST(LogFileGuard, NewFoldersBelongToAdministratorsWithAProtectedDacl) {
  // Parses the SDDL string kLogFolderSecurity; the descriptor it returns is released with
  // LocalFree at the end.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      kLogFolderSecurity, SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // SE_DACL_PROTECTED keeps the folder's DACL from taking entries from its parent.
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "inherits nothing from the common folder";

  BYTE administrators[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE],
      users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  // SECURITY_MAX_SID_SIZE fits any SID; size is reset before each call because CreateWellKnownSid
  // writes back the size it used.
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
  size = sizeof(system);
  CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
  size = sizeof(users);
  CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);

  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  EXPECT_TRUE(owner != nullptr && EqualSid(owner, administrators));

  BOOL present = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr);
  // Expected entries in order: the ACE at index i must match entry i, so the order of ACEs in the
  // string matters.
  const struct {
    PSID sid;
    ACCESS_MASK mask;
  } expected[] = {{system, FILE_ALL_ACCESS}, {administrators, FILE_ALL_ACCESS},
                  {users, FILE_GENERIC_READ}};
  ASSERT_EQ(dacl->AceCount, 3u);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    SCOPED_TRACE(i);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // Each ACE must reach both the files and the subfolders created below the folder.
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    // SidStart is where the ACE's SID begins, so its address is the SID to compare.
    EXPECT_TRUE(EqualSid(&ace->SidStart, expected[i].sid));
    EXPECT_EQ(ace->Mask, expected[i].mask);
  }
  LocalFree(descriptor);
}

}  // namespace
