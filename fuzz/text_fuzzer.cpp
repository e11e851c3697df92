// Fuzz target for the text helpers. Its input stands for texts that nobody
// here controls (names read from other programs' registry entries) and for
// the character sets, lists and argument texts of the callers. Each check is
// a promise of sys/text.h.
//
// Input: text, leading set, trailing set, then list elements, each a string of
// FuzzedDataProvider (a backslash and any character other than a backslash
// end a string; "\\" is one backslash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "sys/text.h"

namespace {

// The blanks that SplitString is expected to trim from each field and that TrimWhitespace trims
// from both ends.
const std::string kWhitespace = " \r\n";
// Cut shortens every expected FormatString result to this many characters.
const size_t kFormatLimit = 1023;

bool InSet(char c, const std::string& set) { return set.find(c) != std::string::npos; }

bool AllInSet(const std::string& text, const std::string& set) {
  return text.find_first_not_of(set) == std::string::npos;
}

// Drops every trailing `c`: "a;b;;" with ';' gives "a;b".
std::string WithoutTrailing(const std::string& text, char c) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == c) --end;
  return text.substr(0, end);
}

// Builds a reference by cutting the text at each delimiter character. For example, "a; b;" with
// ";" gives the pieces "a", " b" and "", so the fields must be "a", "b" and "".
void CheckSplit(const std::string& text, const std::string& delimiters) {
  const StringList fields = SplitString(text, delimiters);
  // The text cut at each delimiter character, each piece trimmed of " \r\n".
  StringList pieces(1);
  for (char c : text) {
    if (!delimiters.empty() && InSet(c, delimiters)) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  FUZZ_CHECK(fields.size() == pieces.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    FUZZ_CHECK(field.empty() || (!InSet(field.front(), kWhitespace) &&
                                 !InSet(field.back(), kWhitespace)));
    // The field must sit inside its piece with only blanks around it, so trimming is the only
    // change allowed. An empty field is found at 0, which leaves its piece all blanks.
    const size_t start = pieces[i].find(field);
    FUZZ_CHECK(start != std::string::npos);
    FUZZ_CHECK(AllInSet(pieces[i].substr(0, start), kWhitespace));
    FUZZ_CHECK(AllInSet(pieces[i].substr(start + field.size()), kWhitespace));
  }
}

// `full` is every element followed by the separator. The joined text must be a prefix of it, and
// only separator characters may be cut from its end. For example, {"a", "b;"} with ";" gives full
// "a;b;;" and expects "a;b".
void CheckJoin(const StringList& list, const std::string& separator) {
  std::string full;
  for (const std::string& element : list) full += element + separator;
  const std::string joined = JoinStrings(list, separator);
  FUZZ_CHECK(joined.size() <= full.size());
  FUZZ_CHECK(full.compare(0, joined.size(), joined) == 0);  // nothing removed at the start
  const std::string removed = full.substr(joined.size());
  // With no separator nothing may be cut, so the result must be the plain concatenation.
  if (separator.empty()) {
    FUZZ_CHECK(removed.empty());
  } else {
    FUZZ_CHECK(AllInSet(removed, separator));
    FUZZ_CHECK(joined.empty() || !InSet(joined.back(), separator));
  }
}

// Fields without blanks to trim come back together as the text, less the
// trailing delimiters that joining trims.
void CheckSplitJoinRoundTrip(const std::string& text, char delimiter) {
  // Texts with blanks are skipped: splitting trims them, and the join could not restore them.
  if (text.find_first_of(kWhitespace) != std::string::npos) return;
  const std::string separator(1, delimiter);
  FUZZ_CHECK(JoinStrings(SplitString(text, separator), separator) ==
             WithoutTrailing(text, delimiter));
}

void CheckTrim(const std::string& text, const std::string& leading,
               const std::string& trailing) {
  const std::string trimmed = TrimString(text, leading, trailing);
  // `start` counts the leading-set characters. The trimmed text must follow them directly, and
  // only trailing-set characters may come after it.
  size_t start = 0;
  while (start < text.size() && InSet(text[start], leading)) ++start;
  FUZZ_CHECK(trimmed.size() <= text.size() - start);
  FUZZ_CHECK(text.compare(start, trimmed.size(), trimmed) == 0);
  FUZZ_CHECK(AllInSet(text.substr(start + trimmed.size()), trailing));
  FUZZ_CHECK(trimmed.empty() || !InSet(trimmed.back(), trailing));
  FUZZ_CHECK(TrimWhitespace(text) == TrimString(text, kWhitespace, kWhitespace));
}

void CheckLowerCase(const std::string& text) {
  std::string lowered = text;
  // ToLowerCase changes its argument in place and returns that same object.
  FUZZ_CHECK(&ToLowerCase(lowered) == &lowered);
  FUZZ_CHECK(lowered.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only ASCII 'A' to 'Z' change; every other byte, including those above 0x7F, stays as it was.
    FUZZ_CHECK(lowered[i] == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c));
  }
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void CheckNumber(const std::string& text) {
  const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = prefixed ? text.substr(2) : text;
  // all_of holds on no digits, so "" and "0x" must also count as number texts.
  const bool isNumber =
      std::all_of(digits.begin(), digits.end(), [](char c) { return DigitValue(c) >= 0; });
  FUZZ_CHECK(IsNumberText(text) == isNumber);
  // Digits of the base up to the first other character; saturated beyond 64 bits.
  uint64_t expected = 0;
  const uint64_t base = prefixed ? 16 : 10;
  for (size_t i = 0; isNumber && i < digits.size(); ++i) {
    const int digit = DigitValue(digits[i]);
    if (static_cast<uint64_t>(digit) >= base) break;
    // Saturates once another digit would pass UINT64_MAX. With "18446744073709551616",
    // 1844674407370955161 exceeds (UINT64_MAX - 6) / 10 = 1844674407370955160, so the result is
    // UINT64_MAX. Once saturated, every later digit keeps it there.
    expected = expected > (UINT64_MAX - digit) / base ? UINT64_MAX : expected * base + digit;
  }
  FUZZ_CHECK(ParseNumber(text) == expected);
}

// Every value must read back from decimal, from decimal with leading zeros, and from lower-case
// and upper-case hexadecimal with its prefix.
void CheckNumberRoundTrip(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  FUZZ_CHECK(ParseNumber(text) == value);
  FUZZ_CHECK(ParseNumber(std::string("000") + text) == value);
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  FUZZ_CHECK(ParseNumber(text) == value);
  std::snprintf(text, sizeof(text), "0X%llX", static_cast<unsigned long long>(value));
  FUZZ_CHECK(ParseNumber(text) == value);
}

std::string Cut(const std::string& text) { return text.substr(0, kFormatLimit); }

// Four lower-case hex digits of the low 16 bits: 0x1A2 gives "01a2".
std::string Hex4(unsigned value) {
  const char digits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return text;
}

// The program's own formats, and formats of literal text in which each '$'
// (up to three) stands for a "%s" and '%' is written "%%".
void CheckFormat(const std::string& text, const std::string& a, const std::string& b,
                 const std::string& c) {
  // What "%s" prints of a string: the characters before its first zero.
  const std::string textChars = text.c_str(), aChars = a.c_str(), bChars = b.c_str(),
                    cChars = c.c_str();
  FUZZ_CHECK(FormatString(nullptr).empty());
  FUZZ_CHECK(FormatString("%s", text.c_str()) == Cut(textChars));
  FUZZ_CHECK(FormatString("\"%s\" %s", a.c_str(), b.c_str()) ==
             Cut("\"" + aChars + "\" " + bChars));
  FUZZ_CHECK(FormatString("/i \"%s\" %s", a.c_str(), b.c_str()) ==
             Cut("/i \"" + aChars + "\" " + bChars));
  FUZZ_CHECK(FormatString("%s_v%s%s", a.c_str(), b.c_str(), c.c_str()) ==
             Cut(aChars + "_v" + bChars + cChars));
  // Two bytes copied into a zeroed unsigned keep each value at most 0xFFFF, so "%04x" must print
  // exactly the four digits that Hex4 gives.
  unsigned vendor = 0, product = 0;
  std::memcpy(&vendor, text.data(), std::min<size_t>(2, text.size()));
  if (text.size() > 2) std::memcpy(&product, text.data() + 2, std::min<size_t>(2, text.size() - 2));
  FUZZ_CHECK(FormatString("IgnoreHWSerNum%04x%04x", vendor, product) ==
             "IgnoreHWSerNum" + Hex4(vendor) + Hex4(product));

  // Turns the text into a format: '%' is doubled to print literally, and the first three '$'
  // become "%s". For example, "5%$" gives the format "5%%%s" and expects "5%" followed by a.
  const std::string* const arguments[] = {&aChars, &bChars, &cChars};
  size_t used = 0;
  std::string format, expected;
  for (char ch : textChars) {
    if (ch == '%') {
      format += "%%";
      expected += '%';
    } else if (ch == '$' && used < 3) {
      format += "%s";
      expected += *arguments[used++];
    } else {
      format += ch;
      expected += ch;
    }
  }
  FUZZ_CHECK(FormatString(format.c_str(), aChars.c_str(), bChars.c_str(), cChars.c_str()) ==
             Cut(expected));
}

void CheckDuplicate(const std::string& text) {
  // The copy comes from new[]. It must hold every byte of the text, embedded zeros included, plus
  // a terminating zero.
  std::unique_ptr<char[]> copy(DuplicateString(text));
  FUZZ_CHECK(copy != nullptr);
  FUZZ_CHECK(std::memcmp(copy.get(), text.data(), text.size()) == 0);
  FUZZ_CHECK(copy[text.size()] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string text = data.ConsumeRandomLengthString();
  const std::string leading = data.ConsumeRandomLengthString(16);
  const std::string trailing = data.ConsumeRandomLengthString(16);
  StringList list;
  // At most 16 list elements, read while input bytes remain.
  while (data.remaining_bytes() > 0 && list.size() < 16) {
    list.push_back(data.ConsumeRandomLengthString());
  }

  // The leading set also serves as the delimiter set.
  CheckSplit(text, leading);
  CheckSplit(text, ";");
  // Uses the first leading character as the delimiter, or ';' when the set is empty.
  CheckSplitJoinRoundTrip(text, leading.empty() ? ';' : leading[0]);
  CheckJoin(list, trailing);
  CheckJoin(list, " ");
  // Feeds split output into join, so fields that splitting produced are joined as well.
  CheckJoin(SplitString(text, leading), trailing);
  CheckTrim(text, leading, trailing);
  CheckLowerCase(text);
  CheckNumber(text);
  for (const std::string& element : list) CheckNumber(element);
  uint64_t number = 0;
  // Takes up to eight text bytes; a shorter text leaves the rest of the number zero.
  std::memcpy(&number, text.data(), std::min(sizeof(number), text.size()));
  CheckNumberRoundTrip(number);
  const std::string none;
  // Missing list elements stand in as empty strings.
  CheckFormat(text, list.size() > 0 ? list[0] : none, list.size() > 1 ? list[1] : none,
              list.size() > 2 ? list[2] : none);
  CheckDuplicate(text);
  return 0;
}
