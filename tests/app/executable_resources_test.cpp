// The built setup.exe carries what Windows looks at before it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/common/test_support.h"

namespace {

std::string SetupExecutable() { return test::ShippedProgram("app\\setup.exe"); }

class ExecutableResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExA(SetupExecutable().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override { FreeLibrary(module_); }
  std::string Resource(LPCSTR type, LPCSTR name) {
    HRSRC resource = FindResourceA(module_, name, type);
    if (resource == nullptr) return std::string();
    HGLOBAL loaded = LoadResource(module_, resource);
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(module_, resource));
  }
  HMODULE module_ = nullptr;
};

TEST_F(ExecutableResources, ManifestAsksToRunAsInvoker) {
  const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty());
  // Otherwise installer detection elevates "setup.exe" before it runs, and a
  // plain user's start would never reach the relaunch.
  EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("supportedOS"), std::string::npos);
}

TEST_F(ExecutableResources, CarriesAVersionResource) {
  EXPECT_FALSE(Resource(RT_VERSION, MAKEINTRESOURCEA(1)).empty());
}

}  // namespace
