// The only code that touches the registry. Every operation opens its key
// itself (never creating it), does its work and closes every handle it opened
// before it returns. Failures are logged here, once, at LOG_ERROR with the
// error's symbolic name, and returned as Win32 codes; a missing value is an
// expected miss and returns 2 quietly. Out-parameters are written only on
// success (ReadRegistryDword's number excepted, see there).
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "sys/text.h"

// A key named by a root and a path below it, with the rights every open of it
// asks for and the cursor of the resuming subkey searches. Holds no handle.
struct RegistryLocation {
  // accessMask KEY_ALL_ACCESS, enumIndex 0.
  RegistryLocation(HKEY root, const std::string& path);
  // accessMask extraAccess | KEY_ALL_ACCESS, enumIndex 0. The searches build
  // each subkey's location with the parent's mask through this form.
  RegistryLocation(HKEY root, const std::string& path, REGSAM extraAccess);

  // A predefined root, or inside a search the parent key the search holds.
  HKEY rootKey;
  // Below rootKey; backslash-separated, no leading or trailing backslash.
  std::string subkeyPath;
  REGSAM accessMask;
  // Index of the subkey at which the last resuming search stopped.
  DWORD enumIndex;
};

// Value name -> exact text sought, checked in ascending byte order of name.
using ExpectedValues = std::map<std::string, std::string>;

// Reads a value as text: its bytes up to the first zero, at most 260 of them
// (the result is a whole string even when the data holds no zero). The type
// is not checked. 0 with `text` set; 2 quietly when the value does not exist;
// ERROR_MORE_DATA for data over 260 bytes; else the open or read error, logged.
LONG ReadRegistryString(const RegistryLocation& location, const std::string& valueName,
                        std::string& text);

// Reads a value as a little-endian 32-bit number. `number` is set to 0 on
// entry, so it is 0 after any failure. Data shorter than 4 bytes is
// zero-extended (a one-byte 1 reads as 1, empty data as 0), as a number
// stored narrower keeps its value. 0 on success; 2 quietly when the value
// does not exist; ERROR_MORE_DATA for data over 4 bytes; else the open or
// read error, logged.
LONG ReadRegistryDword(const RegistryLocation& location, const std::string& valueName,
                       DWORD& number);

// Stores `value` as a one-byte REG_BINARY value, replacing any value of that
// name whatever its type. 0; else the open or write error, logged.
LONG WriteRegistryByte(const RegistryLocation& location, const std::string& valueName,
                       BYTE value);

// True when an immediate subkey has exactly this name (case-sensitive). False
// when none has, or on a failure, which is logged.
bool RegistrySubkeyExists(const RegistryLocation& location, const std::string& subkeyName);

// Deletes the key and its subkeys, deepest first. Always 0 and never logs:
// a key that cannot be opened is left alone. A subkey that cannot be deleted
// is skipped and the next one is taken, so the walk always ends; the key
// itself then stays, holding the undeletable subkeys.
LONG DeleteRegistryTree(const RegistryLocation& location);

// Appends to `names` the bare name of every immediate subkey whose values
// all equal `expected` (an empty map matches every subkey). 0 when the walk
// reached the end; else the open or enumeration error, logged, with the names
// found before it kept. Does not move location.enumIndex.
LONG FindSubkeysByValues(const RegistryLocation& location, ExpectedValues expected,
                         StringList& names);

// Resets location.enumIndex to 0 and searches from there for a subkey whose
// values all equal `expected`. 0 with `path` = subkeyPath + "\" + name and
// enumIndex at the match; ERROR_NO_MORE_ITEMS quietly when none matches; else
// the open or enumeration error, logged.
LONG FindFirstSubkeyByValues(RegistryLocation& location, ExpectedValues expected,
                             std::string& path);

// As FindFirstSubkeyByValues, starting after the subkey found last
// (enumIndex + 1). Call with the location and values of the find-first.
LONG FindNextSubkeyByValues(RegistryLocation& location, ExpectedValues expected,
                            std::string& path);

// Resets location.enumIndex to 0 and walks the subkeys for one named exactly
// `subkeyName` (case-sensitive). 0 with `path` = subkeyPath + "\" + name and
// enumIndex at it; ERROR_NO_MORE_ITEMS quietly when none has the name; else
// the open or enumeration error, logged.
LONG FindSubkeyByName(RegistryLocation& location, const std::string& subkeyName,
                      std::string& path);
