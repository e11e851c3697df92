#include "sys/later_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "sys/handles.h"
#include "sys/later_windows_testing.h"

namespace {

// Generous limits against a hang; no test relies on how long anything takes.
constexpr DWORD kEndLimitMs = 30000;
constexpr DWORD kStillBlockedMs = 300;

// A thread blocked in a read of an anonymous pipe that nobody writes to.
class BlockedReader {
 public:
  BlockedReader() {
    EXPECT_TRUE(CreatePipe(readEnd_.Put(), writeEnd_.Put(), nullptr, 0));
    thread_.Reset(CreateThread(nullptr, 0, Read, this, 0, nullptr));
    EXPECT_TRUE(thread_.IsValid());
  }
  ~BlockedReader() {
    writeEnd_.Close();  // ends a read still waiting
    WaitForSingleObject(thread_.Get(), kEndLimitMs);
  }
  HANDLE Thread() const { return thread_.Get(); }
  DWORD ReadError() const { return readError_; }

 private:
  static DWORD WINAPI Read(void* self) {
    auto* reader = static_cast<BlockedReader*>(self);
    char byte;
    DWORD read = 0;
    if (!ReadFile(reader->readEnd_.Get(), &byte, 1, &read, nullptr)) {
      reader->readError_ = GetLastError();
    }
    return 0;
  }

  UniqueHandleNull readEnd_, writeEnd_, thread_;
  volatile DWORD readError_ = ERROR_SUCCESS;
};

TEST(LaterWindows, CancelSynchronousIoEndsABlockedRead) {
  ASSERT_TRUE(CanCancelSynchronousIo()) << "Wine offers it";
  BlockedReader reader;
  // A cancel that comes before the read has begun finds nothing: repeat it.
  bool ended = false;
  for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
    CancelSynchronousIoOrLeaveRunning(reader.Thread());
    ended = WaitForSingleObject(reader.Thread(), 20) == WAIT_OBJECT_0;
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(reader.ReadError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST(LaterWindows, WhereWindowsLacksItTheReadGoesOn) {
  HideLaterWindowsFunctions(true);
  EXPECT_FALSE(CanCancelSynchronousIo());
  BlockedReader reader;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CancelSynchronousIoOrLeaveRunning(reader.Thread()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_EQ(WaitForSingleObject(reader.Thread(), kStillBlockedMs), static_cast<DWORD>(WAIT_TIMEOUT));
  HideLaterWindowsFunctions(false);
  EXPECT_TRUE(CanCancelSynchronousIo());
}

}  // namespace
