#include "installers/package_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/fingerprints.h"
#include "sys/handles.h"
#include "tests/common/test_support.h"

namespace {

// This test program carries no fingerprints, like a developer build of
// setup.exe: packages are not even opened, and nothing is logged.
TEST(PackageCheck, WithoutFingerprintsEveryPackagePassesUnopened) {
  ASSERT_FALSE(HasPackageFingerprints());
  test::ScratchFolder scratch("pc");
  const std::string locked = scratch.Join("locked.exe");
  ASSERT_TRUE(test::WriteFileText(locked, "MZ"));
  // Held without any sharing: an open would fail with a sharing violation.
  UniqueFileHandle exclusive(
      CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(exclusive.IsValid());

  for (const std::string& path : {locked, scratch.Join("missing.msi")}) {
    SCOPED_TRACE(path);
    test::LogCapture log;
    UniqueFileHandle hold;
    EXPECT_EQ(CheckPackage(path, hold), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(hold.IsValid());
    EXPECT_TRUE(log.Lines().empty());
  }
}

}  // namespace
