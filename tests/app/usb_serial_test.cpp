/*
 * Tests the handset USB id table, the registry value names built from each id, and
 * DisableUsbSerialNumbers, which writes one value per id under UsbFlagsKeyPath below
 * HKEY_LOCAL_MACHINE. Each registry test redirects HKEY_LOCAL_MACHINE to a scratch key and seeds
 * it. It then captures the log, runs the function and compares the logged lines and the stored
 * values with what is expected.
 */
#include "app/usb_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/registry_fixture.h"
#include "tests/common/test_support.h"

namespace {

using test::LogLine;

// The line DisableUsbSerialNumbers logs on every run, whether or not the writes succeed. The tests
// expect it first, and alone when every write succeeds.
const LogLine kStepLine = {LOG_ERROR, "Set registry to disable device USB serial number"};

// Assumes 37 entries: indices 0 to 25 share one vendor and 26 to 36 share another. Within each
// vendor the product ids strictly ascend, so the comparison with the previous entry is skipped at
// each vendor's first entry.
TEST(HandsetUsbIds, TwoVendorsWithAscendingDistinctProducts) {
  const WORD firstVendor = HandsetUsbIds[0].vendorId;
  const WORD secondVendor = HandsetUsbIds[26].vendorId;
  EXPECT_NE(firstVendor, secondVendor);
  std::set<std::pair<WORD, WORD>> seen;
  for (size_t i = 0; i < 37; ++i) {
    SCOPED_TRACE(i);
    const UsbId& id = HandsetUsbIds[i];
    EXPECT_EQ(id.vendorId, i < 26 ? firstVendor : secondVendor);
    if (i != 0 && i != 26) {
      EXPECT_GT(id.productId, HandsetUsbIds[i - 1].productId);
    }
    // The set catches any repeated vendor and product pair across both vendors, not only within
    // one.
    EXPECT_TRUE(seen.insert({id.vendorId, id.productId}).second);
  }
}

// The name is the prefix followed by the vendor and then the product, each as four zero-padded
// lower-case hex digits. For example, {0xABCD, 0xEF01} gives "abcdef01" although the input is
// written in upper case.
TEST(UsbSerialValueName, FourLowerCaseHexDigitsEach) {
  const struct {
    UsbId id;
    const char* name;
  } cases[] = {
      {{0x0000, 0x0000}, "IgnoreHWSerNum00000000"},
      {{0x0b4c, 0x00fe}, "IgnoreHWSerNum0b4c00fe"},
      {{0xABCD, 0xEF01}, "IgnoreHWSerNumabcdef01"},
      {{0xffff, 0x000a}, "IgnoreHWSerNumffff000a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsbSerialValueName(c.id), c.name);
  }
  // The 14 prefix characters plus 8 hex digits make 22 for every id in the table.
  for (const UsbId& id : HandsetUsbIds) EXPECT_EQ(UsbSerialValueName(id).size(), 22u);
}

// HKEY_LOCAL_MACHINE is a scratch key for each test.
class DisableUsbSerialNumbersTest : public ::testing::Test {
 protected:
  // As a member, the redirect is in place before each test body and is undone after it.
  test::RedirectedRoot machine_{HKEY_LOCAL_MACHINE};
};

// The seeded REG_DWORD under one of the names checks that the write replaces both the type and the
// data of a value already present.
TEST_F(DisableUsbSerialNumbersTest, WritesOneByteOfOneForEveryModel) {
  // A value of one of the names that holds a number beforehand is replaced.
  const std::string replaced = UsbSerialValueName(HandsetUsbIds[5]);
  test::SeedRegistry(HKEY_LOCAL_MACHINE,
                     {test::SeedBytes(UsbFlagsKeyPath, replaced.c_str(), REG_DWORD,
                                      test::DwordBytes(0x12345678))});
  test::LogCapture log;
  DisableUsbSerialNumbers();

  EXPECT_EQ(log.Lines(), std::vector<LogLine>{kStepLine});
  // There are 37 values in all, because the seeded name is overwritten rather than added beside.
  EXPECT_EQ(test::CountValues(HKEY_LOCAL_MACHINE, UsbFlagsKeyPath), 37u);
  for (const UsbId& id : HandsetUsbIds) {
    const std::string name = UsbSerialValueName(id);
    SCOPED_TRACE(name);
    const test::RawValue value = test::ReadRawValue(HKEY_LOCAL_MACHINE, UsbFlagsKeyPath, name.c_str());
    EXPECT_EQ(value.result, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value.data, std::string(1, '\x01'));
  }
}

// A second run over values that are already present logs only the step line and leaves the count
// at 37.
TEST_F(DisableUsbSerialNumbersTest, RewritesExistingValuesQuietly) {
  test::SeedRegistry(HKEY_LOCAL_MACHINE, {test::SeedKey(UsbFlagsKeyPath)});
  test::LogCapture log;
  DisableUsbSerialNumbers();
  // Clearing drops the first run's lines, so only the second run's lines are compared.
  log.Clear();
  DisableUsbSerialNumbers();
  EXPECT_EQ(log.Lines(), std::vector<LogLine>{kStepLine});
  EXPECT_EQ(test::CountValues(HKEY_LOCAL_MACHINE, UsbFlagsKeyPath), 37u);
}

// With the parent key present but UsbFlags absent, each of the 37 writes logs an open failure with
// ERROR_FILE_NOT_FOUND.
TEST_F(DisableUsbSerialNumbersTest, MissingKeyIsLoggedForEveryModelAndNotCreated) {
  test::SeedRegistry(HKEY_LOCAL_MACHINE, {test::SeedKey("SYSTEM\\CurrentControlSet\\Control")});
  test::LogCapture log;
  DisableUsbSerialNumbers();

  std::vector<LogLine> expected = {kStepLine};
  expected.insert(expected.end(), 37,
                  LogLine{LOG_ERROR,
                          "Open registry 'SYSTEM\\CurrentControlSet\\Control\\UsbFlags' fails, "
                          "last error: ERROR_FILE_NOT_FOUND."});
  EXPECT_EQ(log.Lines(), expected);
  // The key is only opened, never created, so it must still be absent after the run.
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, UsbFlagsKeyPath));
}

}  // namespace
