// Packages staged beside the test program, where the installers look for
// them (the executable's folder), and the stand-ins that record how they
// were started. Header-only, for the installers' tests.
#pragma once

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace test {

// tests/fixtures/vendor_standin, built beside the other fixtures.
inline std::string StandInProgram() {
  return ModuleFolder() + "\\..\\fixtures\\vendor_standin\\vendor_standin.exe";
}

// A package built by tests/fixtures/msi_packages.
inline std::string TestMsi(const std::string& file) {
  return ModuleFolder() + "\\..\\fixtures\\msi_packages\\" + file;
}

// The lines of a stand-in's call record (one line per start, CR LF after
// each); empty when it was never started.
inline std::vector<std::string> CallRecordLines(const std::string& recordPath) {
  std::vector<std::string> lines;
  const std::string text = ReadFileText(recordPath);
  for (size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Removes a file or a folder with everything in it; a missing one is fine.
inline void RemovePath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveTree(path);
  } else {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
}

// While it lives, the program's folder may hold the packages the installers
// look for: "Deployment", "Driver" and the tool's package, and an
// "msiexec.exe" planted where a search for that name would look first.
// Everything of that kind is removed on construction, in case a crashed run
// left it, and on destruction.
class StagedPackages {
 public:
  StagedPackages() { RemoveAll(); }
  ~StagedPackages() { RemoveAll(); }
  StagedPackages(const StagedPackages&) = delete;
  StagedPackages& operator=(const StagedPackages&) = delete;

  // `relative` below the program's folder.
  static std::string Path(const std::string& relative) {
    return ModuleFolder() + "\\" + relative;
  }

  void AddFile(const std::string& relative) {
    ASSERT_TRUE(WriteFileText(Path(relative), "package")) << relative;
  }

  void AddFolder(const std::string& relative) {
    ASSERT_TRUE(CreateFolders(Path(relative))) << relative;
  }

  void AddCopy(const std::string& source, const std::string& relative) {
    ASSERT_TRUE(CreateFolders(Path(relative).substr(0, Path(relative).rfind('\\'))));
    ASSERT_TRUE(CopyFileA(source.c_str(), Path(relative).c_str(), FALSE))
        << source << " -> " << relative << ": " << GetLastError();
  }

  // The vendor stand-in under `relative`, exiting with `exitCode`.
  void AddStandIn(const std::string& relative, DWORD exitCode = 0) {
    AddCopy(StandInProgram(), relative);
    ASSERT_TRUE(WriteFileText(Path(relative) + ".standin",
                              "[standin]\r\nExitCode=" + std::to_string(exitCode) + "\r\n"));
  }

  // The command lines ("cmdline=...") and current folders ("cwd=...") the
  // stand-in `relative` recorded, in start order.
  static std::vector<std::string> CallsOf(const std::string& relative) {
    return CallRecordLines(Path(relative) + ".calls");
  }

 private:
  static void RemoveAll() {
    for (const char* name : {"Deployment", "Driver", "QEVZU_v6.2.8.ms_", "QEVZU_v6.2.8.msi",
                             "msiexec.exe", "msiexec.exe.standin", "msiexec.exe.calls"}) {
      RemovePath(Path(name));
    }
  }
};

inline std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

// While it lives, Windows's own "msiexec.exe" in the system folder, which
// the installers start, is the vendor stand-in exiting with `exitCode`, or,
// when not `startable`, a folder of that name that cannot be started. Wine
// runs its built-in program of that name unless told to take the file
// ("native" among its DLL overrides). The original comes back on
// destruction, and on construction after a crashed run.
class ReplacedMsiexec {
 public:
  explicit ReplacedMsiexec(DWORD exitCode = 0, bool startable = true) {
    Replace(exitCode, startable);
  }
  ~ReplacedMsiexec() { Restore(); }
  ReplacedMsiexec(const ReplacedMsiexec&) = delete;
  ReplacedMsiexec& operator=(const ReplacedMsiexec&) = delete;

  static std::string Path() { return SystemFolder() + "\\msiexec.exe"; }

  // The command lines ("cmdline=...") and current folders ("cwd=...") the
  // stand-in recorded, in start order.
  std::vector<std::string> Calls() const {
    return CallRecordLines(Path() + ".calls");
  }

 private:
  static constexpr const char* kOverrides = "Software\\Wine\\DllOverrides";

  static std::string Original() { return Path() + ".original"; }

  void Replace(DWORD exitCode, bool startable) {
    Restore();
    ASSERT_TRUE(MoveFileA(Path().c_str(), Original().c_str())) << GetLastError();
    if (startable) {
      ASSERT_TRUE(CopyFileA(StandInProgram().c_str(), Path().c_str(), FALSE)) << GetLastError();
      ASSERT_TRUE(WriteFileText(Path() + ".standin",
                                "[standin]\r\nExitCode=" + std::to_string(exitCode) + "\r\n"));
    } else {
      ASSERT_TRUE(CreateDirectoryA(Path().c_str(), nullptr)) << GetLastError();
    }
    HKEY overrides = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &overrides, nullptr),
              ERROR_SUCCESS);
    static const char kNative[] = "native";
    const LSTATUS set = RegSetValueExA(overrides, "msiexec.exe", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(kNative), sizeof(kNative));
    RegCloseKey(overrides);
    ASSERT_EQ(set, ERROR_SUCCESS);
  }

  static void Restore() {
    if (GetFileAttributesA(Original().c_str()) == INVALID_FILE_ATTRIBUTES) return;
    RemovePath(Path());
    RemovePath(Path() + ".standin");
    RemovePath(Path() + ".calls");
    MoveFileA(Original().c_str(), Path().c_str());
    HKEY overrides = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOverrides, 0, KEY_SET_VALUE, &overrides) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(overrides, "msiexec.exe");
      RegCloseKey(overrides);
    }
  }
};

// The current folder of this program, as a child started without a working
// folder inherits it.
inline std::string CurrentFolder() {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  return folder;
}

inline LogLine Info(const std::string& text) { return {LOG_INFO, text}; }
inline LogLine Error(const std::string& text) { return {LOG_ERROR, text}; }
inline LogLine Warning(const std::string& text) { return {LOG_WARNING, text}; }

}  // namespace test
