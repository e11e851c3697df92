/*
 * Exercises the registry layer against a redirected HKEY_LOCAL_MACHINE that each test fills with
 * its own seed keys and values. Tests check both the return codes and the exact log lines written.
 * RegistryLocation carries the root, subkey path, access mask and an enumeration cursor. The
 * find-first and find-next calls share that cursor, so a search resumes after the last match.
 * Reads hold at most 260 bytes: a 259-character string with its zero fits, and longer data fails
 * with ERROR_MORE_DATA. Missing values stay quiet, failed opens are logged, and searches go on
 * past subkeys they cannot open or read.
 */
#include "sys/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/registry_fixture.h"
#include "tests/common/test_support.h"

namespace {

using test::LogLine;

// Every test sees HKEY_LOCAL_MACHINE as an empty scratch key of its own.
class RegistryTest : public ::testing::Test {
 protected:
  // Seeds land in whatever HKEY_LOCAL_MACHINE resolves to while machine_ redirects it.
  void Seed(const std::vector<test::RegistrySeed>& seeds) {
    test::SeedRegistry(HKEY_LOCAL_MACHINE, seeds);
  }
  std::vector<LogLine> Logged() const { return log_.Lines(); }

  // Redirects the root for the fixture's lifetime, so every registry call in these tests lands in
  // a scratch key.
  test::RedirectedRoot machine_{HKEY_LOCAL_MACHINE};
  // Collects each line the layer logs, with its level, so tests can compare the lines exactly.
  test::LogCapture log_;
};

// The exact wording logged when a key cannot be opened, with the error given by its symbolic name.
LogLine OpenFailure(const std::string& path, const std::string& error) {
  return {LOG_ERROR, "Open registry '" + path + "' fails, last error: " + error + "."};
}

LogLine ReadFailure(const std::string& valueName, const std::string& error) {
  return {LOG_ERROR, "Get registry data fails, value name: " + valueName + ", last error: " +
                         error + "."};
}

const char kKey[] = "Software\\Vendor\\Tool";

// KEY_ALL_ACCESS is always included, and a third argument is ORed in, here to choose the 64-bit
// view. The cursor starts at zero.
TEST(RegistryLocation, ConstructorsSetAccessAndCursor) {
  const RegistryLocation plain(HKEY_LOCAL_MACHINE, "A\\B");
  EXPECT_EQ(plain.rootKey, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(plain.subkeyPath, "A\\B");
  EXPECT_EQ(plain.accessMask, static_cast<REGSAM>(KEY_ALL_ACCESS));
  EXPECT_EQ(plain.enumIndex, 0u);

  const RegistryLocation extra(HKEY_CLASSES_ROOT, "C", KEY_WOW64_64KEY);
  EXPECT_EQ(extra.accessMask, static_cast<REGSAM>(KEY_ALL_ACCESS | KEY_WOW64_64KEY));
  EXPECT_EQ(extra.enumIndex, 0u);
}

// ---- ReadRegistryString ----------------------------------------------------

TEST_F(RegistryTest, ReadStringFromMissingKeyLogsOpenFailure) {
  // A failed read leaves the output untouched, so the test starts it at a sentinel.
  std::string text = "before";
  EXPECT_EQ(ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Missing"), "Name",
                               text),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(Logged(), std::vector<LogLine>{OpenFailure("Software\\Missing", "ERROR_FILE_NOT_FOUND")});
}

// A missing value, unlike a missing key, returns ERROR_FILE_NOT_FOUND without logging.
TEST_F(RegistryTest, ReadStringOfMissingValueIsQuiet) {
  Seed({test::SeedKey(kKey)});
  std::string text = "before";
  EXPECT_EQ(ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, kKey), "Name", text),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text, "before");
  EXPECT_TRUE(Logged().empty());
}

struct StringReadCase {
  const char* label;
  DWORD type;
  std::string stored;
  LONG result;
  std::string text;  // "before" when the read fails
};

// The text ends at the first zero whatever the value's type, and 260 bytes without a zero are
// taken whole. The DWORD 0x00434241 is stored low byte first, so it reads as "ABC", and its zero
// top byte ends the text.
TEST_F(RegistryTest, ReadStringFromTable) {
  const std::string zero(1, '\0');
  const StringReadCase cases[] = {
      {"plain text", REG_SZ, "Tool" + zero, ERROR_SUCCESS, "Tool"},
      {"empty text", REG_SZ, zero, ERROR_SUCCESS, ""},
      {"259 characters fit", REG_SZ, std::string(259, 'a') + zero, ERROR_SUCCESS,
       std::string(259, 'a')},
      {"260 characters without a zero fill the buffer", REG_BINARY, std::string(260, 'b'),
       ERROR_SUCCESS, std::string(260, 'b')},
      {"bytes up to the first zero", REG_BINARY, "ab" + zero + "cd", ERROR_SUCCESS, "ab"},
      {"first string of a multi-string", REG_MULTI_SZ, "one" + zero + "two" + zero + zero,
       ERROR_SUCCESS, "one"},
      {"number as raw bytes", REG_DWORD, test::DwordBytes(0x00434241), ERROR_SUCCESS, "ABC"},
  };
  for (const StringReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Seed({test::SeedBytes(kKey, "Value", c.type, c.stored)});
    // Each row reseeds the same value and clears the log, so a row sees only its own lines.
    log_.Clear();
    std::string text = "before";
    EXPECT_EQ(ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, kKey), "Value", text),
              c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(Logged().empty());
  }
}

// 260 characters plus their stored zero need 261 bytes, one more than fits. The read therefore
// fails, logs, and leaves the text as it was.
TEST_F(RegistryTest, ReadStringOf260CharactersFailsWithMoreData) {
  Seed({test::SeedText(kKey, "Value", std::string(260, 'a'))});
  std::string text = "before";
  EXPECT_EQ(ReadRegistryString(RegistryLocation(HKEY_LOCAL_MACHINE, kKey), "Value", text),
            ERROR_MORE_DATA);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(Logged(), std::vector<LogLine>{ReadFailure("Value", "ERROR_MORE_DATA")});
}

// ---- ReadRegistryDword -----------------------------------------------------

struct DwordReadCase {
  const char* label;
  DWORD type;
  std::string stored;
  LONG result;
  DWORD number;
  // True for the rows whose failure is also written to the log.
  bool logged;
};

// Data shorter than four bytes is read low byte first and zero-extended, so "\x34\x12" gives
// 0x1234 and no bytes give 0. Eight bytes fail with ERROR_MORE_DATA and set the number to zero.
TEST_F(RegistryTest, ReadDwordFromTable) {
  const DwordReadCase cases[] = {
      {"number", REG_DWORD, test::DwordBytes(0x12345678), ERROR_SUCCESS, 0x12345678, false},
      {"all bits", REG_DWORD, test::DwordBytes(0xFFFFFFFF), ERROR_SUCCESS, 0xFFFFFFFF, false},
      {"8 bytes are too many", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
       ERROR_MORE_DATA, 0, true},
      // Narrower data is zero-extended.
      {"one byte", REG_BINARY, std::string("\x01", 1), ERROR_SUCCESS, 1, false},
      {"two bytes", REG_BINARY, std::string("\x34\x12", 2), ERROR_SUCCESS, 0x1234, false},
      {"three bytes", REG_BINARY, std::string("\xff\xff\xff", 3), ERROR_SUCCESS, 0x00FFFFFF,
       false},
      {"no bytes", REG_BINARY, std::string(), ERROR_SUCCESS, 0, false},
  };
  for (const DwordReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Seed({test::SeedBytes(kKey, "Number", c.type, c.stored)});
    log_.Clear();
    // The sentinel shows that every row writes the number, failures included.
    DWORD number = 0xDEADBEEF;
    EXPECT_EQ(ReadRegistryDword(RegistryLocation(HKEY_LOCAL_MACHINE, kKey), "Number", number),
              c.result);
    EXPECT_EQ(number, c.number);
    if (c.logged) {
      EXPECT_EQ(Logged(), std::vector<LogLine>{ReadFailure("Number", "ERROR_MORE_DATA")});
    } else {
      EXPECT_TRUE(Logged().empty());
    }
  }
}

// On either miss the number is reset to zero, unlike the string read, which leaves its output
// alone. Only the missing key is logged.
TEST_F(RegistryTest, ReadDwordMissesSetTheNumberToZero) {
  Seed({test::SeedKey(kKey)});
  DWORD number = 77;
  EXPECT_EQ(ReadRegistryDword(RegistryLocation(HKEY_LOCAL_MACHINE, kKey), "Number", number),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(number, 0u);
  EXPECT_TRUE(Logged().empty());

  number = 77;
  EXPECT_EQ(ReadRegistryDword(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Missing"), "Number",
                              number),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(Logged(), std::vector<LogLine>{OpenFailure("Software\\Missing", "ERROR_FILE_NOT_FOUND")});
}

// ---- WriteRegistryByte -----------------------------------------------------

TEST_F(RegistryTest, WriteByteReplacesValueOfAnyType) {
  // Whatever the old type, each value becomes REG_BINARY holding one byte, and a missing value is
  // created.
  Seed({test::SeedText(kKey, "Text", "old text"),
        test::SeedBytes(kKey, "Number", REG_DWORD, test::DwordBytes(7))});
  const RegistryLocation location(HKEY_LOCAL_MACHINE, kKey);
  EXPECT_EQ(WriteRegistryByte(location, "Text", 1), ERROR_SUCCESS);
  EXPECT_EQ(WriteRegistryByte(location, "Number", 255), ERROR_SUCCESS);
  EXPECT_EQ(WriteRegistryByte(location, "New", 0), ERROR_SUCCESS);

  const struct {
    const char* name;
    char byte;
  } expected[] = {{"Text", '\x01'}, {"Number", '\xff'}, {"New", '\0'}};
  for (const auto& value : expected) {
    SCOPED_TRACE(value.name);
    const test::RawValue raw = test::ReadRawValue(HKEY_LOCAL_MACHINE, kKey, value.name);
    EXPECT_EQ(raw.result, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw.data, std::string(1, value.byte));
  }
  EXPECT_TRUE(Logged().empty());
}

// The write opens the key rather than creating it, so no missing level appears.
TEST_F(RegistryTest, WriteByteUnderMissingKeyCreatesNothing) {
  Seed({test::SeedKey("Software")});
  EXPECT_EQ(WriteRegistryByte(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Missing\\Deeper"),
                              "Flag", 1),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"));
  EXPECT_EQ(Logged(),
            std::vector<LogLine>{OpenFailure("Software\\Missing\\Deeper", "ERROR_FILE_NOT_FOUND")});
}

// ---- RegistrySubkeyExists --------------------------------------------------

TEST_F(RegistryTest, SubkeyExistsComparesWholeNamesWithCase) {
  // Names are compared whole and with case, so a different case, a prefix or a longer name all
  // count as absent, as does an empty name.
  Seed({test::SeedKey("Software\\Keys\\Alpha"), test::SeedKey("Software\\Keys\\Beta")});
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"Alpha", true}, {"Beta", true}, {"alpha", false}, {"BETA", false},
               {"Alp", false},  {"Alpha2", false}, {"", false}};
  const RegistryLocation location(HKEY_LOCAL_MACHINE, "Software\\Keys");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegistrySubkeyExists(location, c.name), c.exists);
  }
  EXPECT_TRUE(Logged().empty());
}

// The location asks for KEY_ALL_ACCESS, so a key whose DACL allows only reading fails to open. The
// function then answers false and logs, just as for a missing key.
TEST_F(RegistryTest, SubkeyExistsIsFalseWhenKeyCannotBeOpened) {
  Seed({test::SeedKey("Software\\Locked\\Inner")});
  test::ReadOnlyKeyDacl readOnly(HKEY_LOCAL_MACHINE, "Software\\Locked");
  EXPECT_FALSE(RegistrySubkeyExists(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Locked"),
                                    "Inner"));
  EXPECT_FALSE(RegistrySubkeyExists(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Missing"),
                                    "Inner"));
  EXPECT_EQ(Logged(), (std::vector<LogLine>{
                          OpenFailure("Software\\Locked", "ERROR_ACCESS_DENIED"),
                          OpenFailure("Software\\Missing", "ERROR_FILE_NOT_FOUND")}));
}

// ---- DeleteRegistryTree ----------------------------------------------------

TEST_F(RegistryTest, DeleteTreeOfMissingKeyIsQuietSuccess) {
  // Deleting a key that is not there counts as success and logs nothing.
  Seed({test::SeedKey("Software")});
  EXPECT_EQ(DeleteRegistryTree(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Missing")),
            ERROR_SUCCESS);
  EXPECT_TRUE(Logged().empty());
}

// Values and subkeys at every depth go, while the sibling beside the tree stays.
TEST_F(RegistryTest, DeleteTreeRemovesThreeLevels) {
  Seed({test::SeedText("Software\\Tree", "Top", "1"),
        test::SeedText("Software\\Tree\\A", "Middle", "2"),
        test::SeedText("Software\\Tree\\A\\A1", "Deep", "3"), test::SeedKey("Software\\Tree\\A\\A2"),
        test::SeedKey("Software\\Tree\\B\\B1"), test::SeedKey("Software\\Sibling")});
  EXPECT_EQ(DeleteRegistryTree(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Tree")),
            ERROR_SUCCESS);
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree"));
  EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Sibling"));
  EXPECT_TRUE(Logged().empty());
}

// A subkey that cannot be opened stays; the walk steps over it (examining it
// again would never end), deletes the rest, and leaves every ancestor of the
// undeletable key in place.
TEST_F(RegistryTest, DeleteTreeStepsOverUndeletableSubkey) {
  // Locked sits between Free and Other, so the walk must step over it and still reach Other. The
  // call returns ERROR_SUCCESS and logs nothing, although Locked, A and Tree remain.
  Seed({test::SeedKey("Software\\Tree\\A\\Free"), test::SeedKey("Software\\Tree\\A\\Locked"),
        test::SeedKey("Software\\Tree\\A\\Other"), test::SeedKey("Software\\Tree\\B"),
        test::SeedKey("Software\\Tree\\C")});
  test::ReadOnlyKeyDacl readOnly(HKEY_LOCAL_MACHINE, "Software\\Tree\\A\\Locked");
  EXPECT_EQ(DeleteRegistryTree(RegistryLocation(HKEY_LOCAL_MACHINE, "Software\\Tree")),
            ERROR_SUCCESS);
  EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree\\A\\Locked"));
  for (const char* gone : {"Software\\Tree\\A\\Free", "Software\\Tree\\A\\Other",
                           "Software\\Tree\\B", "Software\\Tree\\C"}) {
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, gone)) << gone;
  }
  EXPECT_TRUE(Logged().empty());
}

// ---- Value searches --------------------------------------------------------

const char kProducts[] = "Software\\Products";

std::string ProductKey(const std::string& name) { return std::string(kProducts) + "\\" + name; }

// A key with no subkeys gives ERROR_NO_MORE_ITEMS rather than a failure, and path stays unchanged.
TEST_F(RegistryTest, FindFirstOverKeyWithoutSubkeysIsQuietNoMoreItems) {
  Seed({test::SeedKey(kProducts)});
  RegistryLocation location(HKEY_LOCAL_MACHINE, kProducts);
  std::string path = "before";
  EXPECT_EQ(FindFirstSubkeyByValues(location, {{"DisplayName", "Tool"}}, path),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(path, "before");
  EXPECT_TRUE(Logged().empty());
}

// The test expects subkeys in the order A to E, so the cursor holds the index of the last match: 2
// for C and 3 for D. E's "Tool 2" is not equal, so find-next ends with ERROR_NO_MORE_ITEMS and
// path keeps D.
TEST_F(RegistryTest, FindFirstAndNextMoveTheCursor) {
  Seed({test::SeedText(ProductKey("A"), "DisplayName", "Other"),
        test::SeedKey(ProductKey("B")),
        test::SeedText(ProductKey("C"), "DisplayName", "Tool"),
        test::SeedText(ProductKey("D"), "DisplayName", "Tool"),
        test::SeedText(ProductKey("E"), "DisplayName", "Tool 2")});
  const ExpectedValues expected = {{"DisplayName", "Tool"}};
  RegistryLocation location(HKEY_LOCAL_MACHINE, kProducts);
  location.enumIndex = 4;  // find-first starts over whatever the cursor holds
  std::string path;

  EXPECT_EQ(FindFirstSubkeyByValues(location, expected, path), ERROR_SUCCESS);
  EXPECT_EQ(path, ProductKey("C"));
  EXPECT_EQ(location.enumIndex, 2u);

  EXPECT_EQ(FindNextSubkeyByValues(location, expected, path), ERROR_SUCCESS);
  EXPECT_EQ(path, ProductKey("D"));
  EXPECT_EQ(location.enumIndex, 3u);

  EXPECT_EQ(FindNextSubkeyByValues(location, expected, path), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(path, ProductKey("D"));
  EXPECT_TRUE(Logged().empty());
}

TEST_F(RegistryTest, FindFirstOfMissingKeyLogsOpenFailure) {
  RegistryLocation location(HKEY_LOCAL_MACHINE, kProducts);
  std::string path = "before";
  // Even with no expected values, a missing parent key fails the open and is logged.
  EXPECT_EQ(FindFirstSubkeyByValues(location, {}, path), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(path, "before");
  EXPECT_EQ(Logged(), std::vector<LogLine>{OpenFailure(kProducts, "ERROR_FILE_NOT_FOUND")});
}

// Matching subkey names, in the order the search appends them.
struct MatchCase {
  const char* label;
  ExpectedValues expected;
  StringList names;
};

// Each expected value must be present and equal in full, case included, and an empty list matches
// every subkey, even one with no values. Found names are appended, so the "kept" entry stays
// first.
TEST_F(RegistryTest, FindSubkeysMatchesAllValuesExactly) {
  Seed({test::SeedText(ProductKey("Exact"), "DisplayName", "Tool"),
        test::SeedText(ProductKey("Exact"), "DisplayVersion", "1.0"),
        test::SeedText(ProductKey("Lower"), "DisplayName", "tool"),
        test::SeedText(ProductKey("Lower"), "DisplayVersion", "1.0"),
        test::SeedText(ProductKey("Longer"), "DisplayName", "Tool Extra"),
        test::SeedText(ProductKey("Longer"), "DisplayVersion", "1.0"),
        test::SeedText(ProductKey("NoVersion"), "DisplayName", "Tool"),
        test::SeedKey(ProductKey("Bare"))});
  const MatchCase cases[] = {
      {"name and version", {{"DisplayName", "Tool"}, {"DisplayVersion", "1.0"}}, {"Exact"}},
      {"name only", {{"DisplayName", "Tool"}}, {"Exact", "NoVersion"}},
      {"letter case counts", {{"DisplayName", "TOOL"}}, {}},
      {"version only", {{"DisplayVersion", "1.0"}}, {"Exact", "Longer", "Lower"}},
      {"nothing expected matches all", {}, {"Bare", "Exact", "Longer", "Lower", "NoVersion"}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    StringList names = {"kept"};
    EXPECT_EQ(FindSubkeysByValues(RegistryLocation(HKEY_LOCAL_MACHINE, kProducts), c.expected,
                                  names),
              ERROR_SUCCESS);
    StringList expected = {"kept"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected);
  }
  EXPECT_TRUE(Logged().empty());
}

// An unreadable value is logged by the reader and once more by the search;
// the search goes on. A missing value ends a subkey's check before later
// values are read.
TEST_F(RegistryTest, FindSubkeysReportsUnreadableValuesTwice) {
  // Long's 260-character name cannot be read and is logged twice. NoName's oversize version is
  // never read, because its missing DisplayName ends its check first, so it adds no line.
  Seed({test::SeedText(ProductKey("Long"), "DisplayName", std::string(260, 'x')),
        test::SeedText(ProductKey("NoName"), "DisplayVersion", std::string(300, 'y')),
        test::SeedText(ProductKey("Short"), "DisplayName", "Tool"),
        test::SeedText(ProductKey("Short"), "DisplayVersion", "1.0")});
  StringList names;
  EXPECT_EQ(FindSubkeysByValues(RegistryLocation(HKEY_LOCAL_MACHINE, kProducts),
                                {{"DisplayName", "Tool"}, {"DisplayVersion", "1.0"}}, names),
            ERROR_SUCCESS);
  EXPECT_EQ(names, StringList{"Short"});
  EXPECT_EQ(Logged(), (std::vector<LogLine>{ReadFailure("DisplayName", "ERROR_MORE_DATA"),
                                           ReadFailure("DisplayName", "ERROR_MORE_DATA")}));
}

// A subkey that cannot be opened is logged by its own name, then the read of its value fails with
// the same error and is logged too. Open still matches.
TEST_F(RegistryTest, FindSubkeysPassesOverSubkeyThatCannotBeOpened) {
  Seed({test::SeedText(ProductKey("Locked"), "DisplayName", "Tool"),
        test::SeedText(ProductKey("Open"), "DisplayName", "Tool")});
  test::ReadOnlyKeyDacl readOnly(HKEY_LOCAL_MACHINE, ProductKey("Locked"));
  StringList names;
  EXPECT_EQ(FindSubkeysByValues(RegistryLocation(HKEY_LOCAL_MACHINE, kProducts),
                                {{"DisplayName", "Tool"}}, names),
            ERROR_SUCCESS);
  EXPECT_EQ(names, StringList{"Open"});
  EXPECT_EQ(Logged(), (std::vector<LogLine>{OpenFailure("Locked", "ERROR_ACCESS_DENIED"),
                                           ReadFailure("DisplayName", "ERROR_ACCESS_DENIED")}));
}

// When the parent key itself cannot be opened, the search returns that error and leaves the list
// as it was.
TEST_F(RegistryTest, FindSubkeysOfLockedKeyLogsAccessDenied) {
  Seed({test::SeedKey(ProductKey("Inner"))});
  test::ReadOnlyKeyDacl readOnly(HKEY_LOCAL_MACHINE, kProducts);
  StringList names = {"kept"};
  EXPECT_EQ(FindSubkeysByValues(RegistryLocation(HKEY_LOCAL_MACHINE, kProducts), {}, names),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(names, StringList{"kept"});
  EXPECT_EQ(Logged(), std::vector<LogLine>{OpenFailure(kProducts, "ERROR_ACCESS_DENIED")});
}

// ---- FindSubkeyByName ------------------------------------------------------

TEST_F(RegistryTest, FindSubkeyByNameFromTable) {
  // The search resets the cursor and stops at the matching index, or one past the last subkey (3)
  // when nothing matches. Matching is exact and case-sensitive, and path changes only on success.
  Seed({test::SeedKey("Software\\Keys\\Alpha"), test::SeedKey("Software\\Keys\\Beta"),
        test::SeedKey("Software\\Keys\\Gamma")});
  const struct {
    const char* name;
    LONG result;
    const char* path;
    DWORD enumIndex;
  } cases[] = {
      {"Alpha", ERROR_SUCCESS, "Software\\Keys\\Alpha", 0},
      {"Gamma", ERROR_SUCCESS, "Software\\Keys\\Gamma", 2},
      {"gamma", ERROR_NO_MORE_ITEMS, "before", 3},
      {"Gam", ERROR_NO_MORE_ITEMS, "before", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryLocation location(HKEY_LOCAL_MACHINE, "Software\\Keys");
    location.enumIndex = 1;  // reset by the search
    std::string path = "before";
    EXPECT_EQ(FindSubkeyByName(location, c.name, path), c.result);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(location.enumIndex, c.enumIndex);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(RegistryTest, FindSubkeyByNameOfMissingKeyLogsOpenFailure) {
  RegistryLocation location(HKEY_LOCAL_MACHINE, "Software\\Keys");
  std::string path = "before";
  EXPECT_EQ(FindSubkeyByName(location, "Alpha", path), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(path, "before");
  EXPECT_EQ(Logged(), std::vector<LogLine>{OpenFailure("Software\\Keys", "ERROR_FILE_NOT_FOUND")});
}

// The layer works on whichever root it is given; HKEY_CLASSES_ROOT is
// redirected the same way.
TEST(RegistryRoots, ClassesRootLocationsReachTheirOwnRoot) {
  // Giving HKEY_CLASSES_ROOT its own redirection shows that search and delete both use the
  // location's root. KeyExists then looks in the scratch key directly to confirm that the delete
  // reached it.
  test::RedirectedRoot classes(HKEY_CLASSES_ROOT);
  test::SeedRegistry(HKEY_CLASSES_ROOT, {test::SeedText("Installer\\Products\\P1", "ProductName", "Tool")});
  test::LogCapture log;
  RegistryLocation location(HKEY_CLASSES_ROOT, "Installer\\Products");
  std::string path;
  EXPECT_EQ(FindFirstSubkeyByValues(location, {{"ProductName", "Tool"}}, path), ERROR_SUCCESS);
  EXPECT_EQ(path, "Installer\\Products\\P1");
  EXPECT_EQ(DeleteRegistryTree(RegistryLocation(HKEY_CLASSES_ROOT, path)), ERROR_SUCCESS);
  EXPECT_FALSE(test::KeyExists(classes.Scratch().Get(), path));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
