/*
 * Table-driven gtest checks of the string helpers: splitting, joining, trimming, lowercasing,
 * number parsing, formatting and copying. Each row runs under SCOPED_TRACE, so a failure names its
 * input. Rows pin down edge cases such as empty text, empty character sets and numbers past 64
 * bits.
 */
#include "sys/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct SplitCase {
  const char* text;
  const char* delimiters;
  StringList expected;
};

// Each delimiter character ends a field, so n delimiters give n+1 fields and empty text gives one
// empty field. Each field loses spaces, CR and LF at both ends but keeps tabs, and an empty
// delimiter set returns the whole text trimmed.
TEST(SplitString, FieldsFromTable) {
  const SplitCase cases[] = {
      {"", ";", {""}},
      {"  whole text \r\n", ";", {"whole text"}},
      {"Factory K USB Driver;;", ";", {"Factory K USB Driver", "", ""}},
      {";a;;b;", ";", {"", "a", "", "b", ""}},
      {"a;b,c", ";,", {"a", "b", "c"}},
      {" a ; b ", "", {"a ; b"}},
      {" \r\n;x", ";", {"", "x"}},
      {"\ta\t; b", ";", {"\ta\t", "b"}},
      {"3..0", ".", {"3", "", "0"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "' delimiters '" + c.delimiters + "'");
    EXPECT_EQ(SplitString(c.text, c.delimiters), c.expected);
  }
}

struct JoinCase {
  StringList list;
  const char* separator;
  const char* expected;
};

// Only the end of the joined text is trimmed, of any character in the separator: {"x1","y1"} with
// "1" joins to "x11y1" and loses its last "1", giving "x11y". Leading spaces stay.
TEST(JoinStrings, JoinsAndTrimsTrailingSeparatorCharacters) {
  const JoinCase cases[] = {
      {{}, " ", ""},
      {{"a  "}, " ", "a"},
      {{"a", "b", "c"}, " ", "a b c"},
      {{"a", "b", ""}, " ", "a b"},
      {{"a", "", "b"}, " ", "a  b"},
      {{"  a", "b  "}, " ", "  a b"},
      {{"a b", "c"}, " ", "a b c"},
      {{"x", "y"}, "", "xy"},
      {{"x1", "y1"}, "1", "x11y"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string("expected '") + c.expected + "'");
    EXPECT_EQ(JoinStrings(c.list, c.separator), c.expected);
  }
}

struct TrimCase {
  const char* text;
  const char* leading;
  const char* trailing;
  const char* expected;
};

// Each set is a set of characters, not a prefix: "abcba" with "ab" loses a and b at both ends and
// leaves "c". An empty set removes nothing.
TEST(TrimString, RemovesOnlyCharactersOfEachSet) {
  const TrimCase cases[] = {
      {"xxabcyy", "x", "y", "abc"},
      {"xxxx", "x", "", ""},
      {"yyyy", "", "y", ""},
      {"  a  ", "", "", "  a  "},
      {"", " ", " ", ""},
      {"abcba", "ab", "ab", "c"},
      {"\t a \t", " \r\n", " \r\n", "\t a \t"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimString(c.text, c.leading, c.trailing), c.expected);
  }
  EXPECT_EQ(TrimWhitespace(" \r\n a b \n\r "), "a b");
}

TEST(ToLowerCase, ChangesOnlyAsciiLettersInPlace) {
  std::string text = "ABC-xyz-\xC4-0X1F";
  // ToLowerCase returns the string it changed, so calls can be chained; bytes above ASCII stay as
  // they are.
  EXPECT_EQ(&ToLowerCase(text), &text);
  EXPECT_EQ(text, "abc-xyz-\xC4-0x1f");
}

struct NumberCase {
  const char* text;
  bool isNumber;
  uint64_t value;
};

// IsNumberText accepts hex-digit characters, optionally after one 0x or 0X, so "ff" passes.
// ParseNumber reads decimal unless the text is prefixed, and stops at the first character outside
// that base, so "12ab" gives 12. Rejected text parses to 0.
TEST(ParseNumber, DecimalHexAndRejects) {
  const NumberCase cases[] = {
      {"", true, 0},
      {"0x", true, 0},
      {"0X", true, 0},
      {"42", true, 42},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"0XABCDEF", true, 0xABCDEF},
      {"12ab", true, 12},
      {"ab", true, 0},
      {"ff", true, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"1 2", false, 0},
      {" 1", false, 0},
      {"1.2", false, 0},
      {"0x0x1", false, 0},
      {"0xg", false, 0},
      {"2147483648", true, 2147483648ULL},
      {"0xFFFFFFFFFFFFFFFF", true, 0xFFFFFFFFFFFFFFFFULL},
      {"18446744073709551616", true, 0xFFFFFFFFFFFFFFFFULL},  // saturates
      // Leading zeros do not count towards 64 bits, in either base.
      {"000000000000000000000000042", true, 42},
      {"0x00000000000000000000000FF", true, 255},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsNumberText(c.text), c.isNumber);
    EXPECT_EQ(ParseNumber(c.text), c.value);
  }
}

TEST(FormatString, NullFormatGivesEmptyText) {
  EXPECT_EQ(FormatString(nullptr), "");
}

TEST(FormatString, CutsAt1023Characters) {
  const std::string longText(1500, 'x');
  const std::string result = FormatString("%s", longText.c_str());
  EXPECT_EQ(result, std::string(1023, 'x'));
}

TEST(FormatString, BuildsCommandLines) {
  EXPECT_EQ(FormatString("\"%s\" %s", "C:\\a b\\x.exe", ""), "\"C:\\a b\\x.exe\" ");
  EXPECT_EQ(FormatString("/i \"%s\" %s", "p.msi", "/qr"), "/i \"p.msi\" /qr");
  EXPECT_EQ(FormatString("%s_v%s%s", "QEVZU", "6.2.8", ".ms_"), "QEVZU_v6.2.8.ms_");
}

// The copy is released with delete[] by its caller.
TEST(DuplicateString, CopiesIncludingTerminator) {
  std::unique_ptr<char[]> copy(DuplicateString("cmd line"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy.get(), "cmd line");
  std::unique_ptr<char[]> empty(DuplicateString(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
}

}  // namespace
