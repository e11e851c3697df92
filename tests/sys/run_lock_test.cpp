#include "sys/run_lock.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sys/handles.h"
#include "tests/common/test_support.h"

// Wine has no private namespaces, so these tests see the lock that Windows
// XP uses: the mutex below. A mutex belongs to a thread, so "another run"
// is another thread here; tests/e2e runs two real setup.exe processes.
namespace {

const wchar_t kLockName[] = L"Global\\Tallyx.Setup.Run";

// Take() of a lock of its own on another thread; the lock is released when
// that thread is done.
DWORD TakeOnAnotherThread() {
  DWORD result = 0;
  std::thread([&result] { result = RunLock().Take(); }).join();
  return result;
}

TEST(RunLock, OneRunHoldsItTheNextGetsAlreadyRunningUntilItIsReleased) {
  test::LogCapture log;
  {
    RunLock first;
    EXPECT_FALSE(first.Held());
    ASSERT_EQ(first.Take(), 0u);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(TakeOnAnotherThread(), static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
  }
  EXPECT_EQ(TakeOnAnotherThread(), 0u);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(RunLock, ALockWhoseRunEndedWithoutReleasingItIsTaken) {
  RunLock* abandoned = nullptr;
  std::thread([&abandoned] {
    abandoned = new RunLock;
    abandoned->Take();
  }).join();
  ASSERT_TRUE(abandoned->Held());
  RunLock next;
  EXPECT_EQ(next.Take(), 0u);
  EXPECT_TRUE(next.Held());
  delete abandoned;
}

TEST(RunLock, TheMutexIsOwnedByAdministratorsAndOpenToThemAndSystemOnly) {
  RunLock lock;
  ASSERT_EQ(lock.Take(), 0u);
  UniqueHandleNull mutex(OpenMutexW(READ_CONTROL, FALSE, kLockName));
  ASSERT_TRUE(mutex.IsValid());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(mutex.Get(), SE_KERNEL_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  ASSERT_NE(dacl, nullptr);
  std::vector<std::string> trustees;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    char* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
    trustees.push_back(sid);
    LocalFree(sid);
  }
  EXPECT_EQ(trustees, (std::vector<std::string>{"S-1-5-18", "S-1-5-32-544"}));
  LocalFree(descriptor);
}

// An object of the lock's name that another thread made from `sddl` (a
// mutex, which that thread holds, or an event) while it lives.
class MadeElsewhere {
 public:
  MadeElsewhere(const char* sddl, bool mutex)
      : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_([this, sddl, mutex] { Hold(sddl, mutex); }) {
    WaitForSingleObject(ready_.Get(), 30000);
  }
  ~MadeElsewhere() {
    SetEvent(stop_.Get());
    thread_.join();
  }
  MadeElsewhere(const MadeElsewhere&) = delete;
  MadeElsewhere& operator=(const MadeElsewhere&) = delete;

  bool Made() const { return made_; }

 private:
  void Hold(const char* sddl, bool mutex) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                         nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    UniqueHandleNull object(mutex ? CreateMutexW(&attributes, TRUE, kLockName)
                                  : CreateEventW(&attributes, TRUE, FALSE, kLockName));
    made_ = object.IsValid() && GetLastError() != ERROR_ALREADY_EXISTS;
    LocalFree(descriptor);
    SetEvent(ready_.Get());
    WaitForSingleObject(stop_.Get(), INFINITE);
    if (mutex) ReleaseMutex(object.Get());
  }

  UniqueHandleNull ready_, stop_;
  bool made_ = false;
  std::thread thread_;
};

// A plain user may make the object first, with any owner and access rights
// of their choice; held or not, it must not keep elevated runs from going on.
TEST(RunLock, AnObjectOfTheNameThatAPlainUserMadeIsNotHonoured) {
  const std::string unguarded = " Setup runs without it.";
  const struct {
    const char* what;
    const char* sddl;
    bool mutex;
    std::string warning;
  } cases[] = {
      {"a user's mutex open to everyone", "O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", true,
       "Run lock 'Global\\Tallyx.Setup.Run' is owned by S-1-5-21-1-2-3-1001, not by SYSTEM or "
       "Administrators." + unguarded},
      {"a user's mutex that nobody may open", "O:S-1-5-21-1-2-3-1001D:", true,
       "Take run lock 'Global\\Tallyx.Setup.Run' fails, last error: ERROR_ACCESS_DENIED." +
           unguarded},
      {"a user's event", "O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", false,
       "Take run lock 'Global\\Tallyx.Setup.Run' fails, last error: ERROR_INVALID_HANDLE." +
           unguarded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MadeElsewhere squatter(c.sddl, c.mutex);
    ASSERT_TRUE(squatter.Made());
    test::LogCapture log;
    RunLock lock;
    EXPECT_EQ(lock.Take(), 0u);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(log.Lines(), (std::vector<test::LogLine>{{LOG_WARNING, c.warning}}));
  }
}

TEST(RunLock, AMutexOfTheNameThatAdministratorsOwnIsHonoured) {
  MadeElsewhere otherRun("O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", true);
  ASSERT_TRUE(otherRun.Made());
  test::LogCapture log;
  RunLock lock;
  EXPECT_EQ(lock.Take(), static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
  EXPECT_FALSE(lock.Held());
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
