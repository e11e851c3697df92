// Stateless helpers on 8-bit strings in the ANSI code page. None of them
// logs or reports errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// Splits at every character of `delimiters`; each field is trimmed of
// " \r\n". Empty fields keep their place, so the result has one element more
// than the text has delimiter characters (never an empty list).
StringList SplitString(const std::string& text, const std::string& delimiters);

// Concatenates the elements, each followed by `separator`, then trims every
// trailing character that occurs in `separator`.
std::string JoinStrings(const StringList& list, const std::string& separator);

// Removes leading characters found in `leadingSet` and trailing characters
// found in `trailingSet`. An empty set removes nothing.
std::string TrimString(const std::string& text, const std::string& leadingSet,
                       const std::string& trailingSet);

// TrimString with " \r\n" on both ends.
std::string TrimWhitespace(const std::string& text);

// Lower-cases A-Z in place (default C locale) and returns the text.
std::string& ToLowerCase(std::string& text);

// True when the text, less an optional "0x" prefix in any case, consists of
// hexadecimal digits only; an empty remainder counts as a number.
bool IsNumberText(const std::string& text);

// "0x"-prefixed text is read as hexadecimal, anything else as decimal; the
// digits up to the first character that is not one of the base count.
// 0 when IsNumberText is false. Values beyond 64 bits saturate at UINT64_MAX.
uint64_t ParseNumber(const std::string& text);

// printf into a 1024-byte buffer: the result is cut to 1023 characters.
// A null format gives the empty string.
std::string FormatString(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// A new[]-allocated, writable, zero-terminated copy; release with delete[].
char* DuplicateString(const std::string& text);
