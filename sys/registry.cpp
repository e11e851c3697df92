#include "sys/registry.h"

#include <cstring>

#include "diag/error_names.h"
#include "diag/logger.h"
#include "sys/handles.h"

namespace {

const DWORD kNameBufferChars = 260;
const DWORD kTextBufferBytes = 260;

void LogOpenFailure(const RegistryLocation& location, LONG result) {
  WriteLogF(LOG_ERROR, "Open registry '%s' fails, last error: %s.", location.subkeyPath.c_str(),
            GetSystemErrorName(result).c_str());
}

void LogEnumFailure(const RegistryLocation& location, LONG result) {
  WriteLogF(LOG_ERROR, "Enum registry '%s' fails, last error: %s.", location.subkeyPath.c_str(),
            GetSystemErrorName(result).c_str());
}

void LogReadFailure(const std::string& valueName, LONG result) {
  WriteLogF(LOG_ERROR, "Get registry data fails, value name: %s, last error: %s.",
            valueName.c_str(), GetSystemErrorName(result).c_str());
}

LONG OpenQuietly(const RegistryLocation& location, UniqueHkey& key) {
  return RegOpenKeyExA(location.rootKey, location.subkeyPath.c_str(), 0, location.accessMask,
                       key.Put());
}

LONG OpenLogged(const RegistryLocation& location, UniqueHkey& key) {
  const LONG result = OpenQuietly(location, key);
  if (result != ERROR_SUCCESS) LogOpenFailure(location, result);
  return result;
}

// The name of the subkey at `index`, through a zero-filled 260-character
// buffer. Subkey names cannot hold a zero, so the reported length is the name.
LONG EnumerateSubkey(HKEY key, DWORD index, std::string& name) {
  char buffer[kNameBufferChars] = {};
  DWORD length = kNameBufferChars;
  const LONG result =
      RegEnumKeyExA(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
  if (result == ERROR_SUCCESS) name.assign(buffer, strnlen(buffer, kNameBufferChars));
  return result;
}

// Opens the location, reads the value's data into `data` (at most `*size`
// bytes; `*size` becomes the received length) and closes the key again.
LONG QueryValue(const RegistryLocation& location, const std::string& valueName, BYTE* data,
                DWORD* size) {
  UniqueHkey key;
  LONG result = OpenLogged(location, key);
  if (result != ERROR_SUCCESS) return result;
  result = RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, nullptr, data, size);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) LogReadFailure(valueName, result);
  return result;
}

// Whether every expected value of the subkey `name` of the open `parent`
// reads and equals its text. A read failure other than a missing value is
// reported once more here, after the reader's own line(s).
bool SubkeyMatches(HKEY parent, REGSAM parentAccess, const std::string& name,
                   const ExpectedValues& expected) {
  const RegistryLocation subkey(parent, name, parentAccess);
  for (const auto& entry : expected) {
    std::string text;
    const LONG result = ReadRegistryString(subkey, entry.first, text);
    if (result != ERROR_SUCCESS) {
      if (result != ERROR_FILE_NOT_FOUND) LogReadFailure(entry.first, result);
      return false;
    }
    if (text != entry.second) return false;
  }
  return true;
}

// Walks from location.enumIndex upwards to the first matching subkey.
LONG SearchFromCursor(RegistryLocation& location, const ExpectedValues& expected,
                      std::string& path) {
  UniqueHkey key;
  LONG result = OpenLogged(location, key);
  if (result != ERROR_SUCCESS) return result;
  std::string name;
  while ((result = EnumerateSubkey(key.Get(), location.enumIndex, name)) == ERROR_SUCCESS) {
    if (SubkeyMatches(key.Get(), location.accessMask, name, expected)) {
      path = location.subkeyPath + "\\" + name;
      return ERROR_SUCCESS;
    }
    ++location.enumIndex;
  }
  if (result != ERROR_NO_MORE_ITEMS) LogEnumFailure(location, result);
  return result;
}

// The tree deletion proper: the result of the key's own deletion (or of its
// open), so that the caller can step over a subkey that stays.
LONG DeleteTree(const RegistryLocation& location) {
  UniqueHkey key;
  const LONG opened = OpenQuietly(location, key);
  if (opened != ERROR_SUCCESS) return opened;
  // A deleted subkey's place is taken by the next one; an undeletable one
  // keeps its place, so the index moves past it instead.
  DWORD index = 0;
  std::string name;
  while (EnumerateSubkey(key.Get(), index, name) == ERROR_SUCCESS) {
    if (DeleteTree(RegistryLocation(key.Get(), name)) != ERROR_SUCCESS) ++index;
  }
  key.Close();
  return RegDeleteKeyA(location.rootKey, location.subkeyPath.c_str());
}

}  // namespace

RegistryLocation::RegistryLocation(HKEY root, const std::string& path)
    : rootKey(root), subkeyPath(path), accessMask(KEY_ALL_ACCESS), enumIndex(0) {}

RegistryLocation::RegistryLocation(HKEY root, const std::string& path, REGSAM extraAccess)
    : rootKey(root), subkeyPath(path), accessMask(extraAccess | KEY_ALL_ACCESS), enumIndex(0) {}

LONG ReadRegistryString(const RegistryLocation& location, const std::string& valueName,
                        std::string& text) {
  char buffer[kTextBufferBytes] = {};
  DWORD size = kTextBufferBytes;
  const LONG result = QueryValue(location, valueName, reinterpret_cast<BYTE*>(buffer), &size);
  // Bounded: data that fills the buffer without a zero still ends inside it.
  if (result == ERROR_SUCCESS) text.assign(buffer, strnlen(buffer, kTextBufferBytes));
  return result;
}

LONG ReadRegistryDword(const RegistryLocation& location, const std::string& valueName,
                       DWORD& number) {
  number = 0;
  BYTE buffer[4] = {};
  DWORD size = sizeof(buffer);
  const LONG result = QueryValue(location, valueName, buffer, &size);
  if (result == ERROR_SUCCESS) {
    // Bytes beyond the received length are still zero: a shorter value is
    // zero-extended.
    number = static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8 |
             static_cast<DWORD>(buffer[2]) << 16 | static_cast<DWORD>(buffer[3]) << 24;
  }
  return result;
}

LONG WriteRegistryByte(const RegistryLocation& location, const std::string& valueName,
                       BYTE value) {
  UniqueHkey key;
  LONG result = OpenLogged(location, key);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_BINARY, &value, sizeof(value));
  if (result != ERROR_SUCCESS) {
    WriteLogF(LOG_ERROR, "Set registry data fails, value name: %s, value: %d, last error: %s.",
              valueName.c_str(), static_cast<int>(value), GetSystemErrorName(result).c_str());
  }
  return result;
}

bool RegistrySubkeyExists(const RegistryLocation& location, const std::string& subkeyName) {
  UniqueHkey key;
  if (OpenLogged(location, key) != ERROR_SUCCESS) return false;
  std::string name;
  LONG result;
  for (DWORD index = 0; (result = EnumerateSubkey(key.Get(), index, name)) == ERROR_SUCCESS;
       ++index) {
    if (name == subkeyName) return true;
  }
  if (result != ERROR_NO_MORE_ITEMS) LogEnumFailure(location, result);
  return false;
}

LONG DeleteRegistryTree(const RegistryLocation& location) {
  DeleteTree(location);
  return ERROR_SUCCESS;
}

LONG FindSubkeysByValues(const RegistryLocation& location, ExpectedValues expected,
                         StringList& names) {
  UniqueHkey key;
  LONG result = OpenLogged(location, key);
  if (result != ERROR_SUCCESS) return result;
  std::string name;
  for (DWORD index = 0; (result = EnumerateSubkey(key.Get(), index, name)) == ERROR_SUCCESS;
       ++index) {
    if (SubkeyMatches(key.Get(), location.accessMask, name, expected)) names.push_back(name);
  }
  if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
  LogEnumFailure(location, result);
  return result;
}

LONG FindFirstSubkeyByValues(RegistryLocation& location, ExpectedValues expected,
                             std::string& path) {
  location.enumIndex = 0;
  return SearchFromCursor(location, expected, path);
}

LONG FindNextSubkeyByValues(RegistryLocation& location, ExpectedValues expected,
                            std::string& path) {
  ++location.enumIndex;
  return SearchFromCursor(location, expected, path);
}

LONG FindSubkeyByName(RegistryLocation& location, const std::string& subkeyName,
                      std::string& path) {
  location.enumIndex = 0;
  UniqueHkey key;
  LONG result = OpenLogged(location, key);
  if (result != ERROR_SUCCESS) return result;
  std::string name;
  while ((result = EnumerateSubkey(key.Get(), location.enumIndex, name)) == ERROR_SUCCESS) {
    if (std::strcmp(name.c_str(), subkeyName.c_str()) == 0) {
      path = location.subkeyPath + "\\" + name;
      return ERROR_SUCCESS;
    }
    ++location.enumIndex;
  }
  if (result != ERROR_NO_MORE_ITEMS) LogEnumFailure(location, result);
  return result;
}
