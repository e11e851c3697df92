/*
 * Small string utilities built on std::string. Splitting and joining both rely on the trimming
 * helpers, and the number parser first screens text with IsNumberText, so strtoull only ever sees
 * hexadecimal digits. No state is shared, and every function returns a new value except
 * ToLowerCase, which edits its argument in place.
 */
#include "sys/text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char kWhitespace[] = " \r\n";
const char kHexDigits[] = "0123456789abcdef";

// Expects text that is already lowered, so "0X" counts only after ToLowerCase.
bool HasHexPrefix(const std::string& lowered) {
  return lowered.size() >= 2 && lowered[0] == '0' && lowered[1] == 'x';
}

}  // namespace

StringList SplitString(const std::string& text, const std::string& delimiters) {
  StringList fields;
  std::string rest = text;
  std::string::size_type position;
  // With empty delimiters the loop never runs and the whole trimmed text is the single field; e.g.
  // "a, b,,c" split at "," gives "a", "b", "" and "c".
  while (!delimiters.empty() &&
         (position = rest.find_first_of(delimiters)) != std::string::npos) {
    fields.push_back(TrimWhitespace(rest.substr(0, position)));
    rest.erase(0, position + 1);
  }
  fields.push_back(TrimWhitespace(rest));
  return fields;
}

std::string JoinStrings(const StringList& list, const std::string& separator) {
  std::string joined;
  for (const std::string& element : list) {
    joined += element;
    joined += separator;
  }
  // The appended separator after the last element is trimmed away, e.g. {"a","b"} with ", " builds
  // "a, b, " and returns "a, b"; an empty list gives "".
  return TrimString(joined, std::string(), separator);
}

std::string TrimString(const std::string& text, const std::string& leadingSet,
                       const std::string& trailingSet) {
  std::string result = text;
  if (!result.empty() && !leadingSet.empty()) {
    const auto first = result.find_first_not_of(leadingSet);
    // npos means every character is in the set, so the whole text is erased and the trailing step
    // then sees an empty result and is skipped.
    result.erase(0, first == std::string::npos ? result.size() : first);
  }
  if (!result.empty() && !trailingSet.empty()) {
    const auto last = result.find_last_not_of(trailingSet);
    result.erase(last == std::string::npos ? 0 : last + 1);
  }
  return result;
}

std::string TrimWhitespace(const std::string& text) {
  return TrimString(text, kWhitespace, kWhitespace);
}

std::string& ToLowerCase(std::string& text) {
  for (char& c : text) {
    // The unsigned char cast keeps high ANSI bytes from reaching tolower as negative values, which
    // it does not accept.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool IsNumberText(const std::string& text) {
  std::string lowered = text;
  ToLowerCase(lowered);
  const std::string digits = HasHexPrefix(lowered) ? lowered.substr(2) : lowered;
  return digits.find_first_not_of(kHexDigits) == std::string::npos;
}

uint64_t ParseNumber(const std::string& text) {
  if (!IsNumberText(text)) return 0;
  std::string lowered = text;
  ToLowerCase(lowered);
  const bool hex = HasHexPrefix(lowered);
  const std::string digits = hex ? lowered.substr(2) : lowered;
  // IsNumberText leaves only hex digits, so no sign, blank or second prefix
  // reaches strtoull; a decimal text stops at its first letter.
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  return static_cast<uint64_t>(value);  // ERANGE yields ULLONG_MAX
}

std::string FormatString(const char* format, ...) {
  if (format == nullptr) return std::string();
  char buffer[1024] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return std::string(buffer);
}

char* DuplicateString(const std::string& text) {
  // Nothrow new gives nullptr when memory runs out, and that null is returned as is; the copy
  // includes the terminator, hence size + 1.
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
