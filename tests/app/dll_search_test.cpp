// Where DLLs that are loaded by name come from once setup.exe has started,
// shown with the real program: its logging library (a stand-in that imports
// a second library beside itself) loads a planted DLL by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/common/test_support.h"

namespace {

std::string BuildOutput(const std::string& relative) {
  return test::ModuleFolder() + "\\..\\..\\" + relative;
}

struct HostCase {
  const char* name;
  const char* program;  // below the build folder
  bool shipped;         // a program that ships: the build under test's own
  const char* arguments;
  DWORD expectedLoadError;  // of a load by name of a planted DLL; 0: it loaded
};

const HostCase kHosts[] = {
    // The sequence's lines (a missing package is a warning) reach the library.
    {"setup.exe", "app\\setup.exe", true, "", ERROR_MOD_NOT_FOUND},
    // The same logger without setup.exe's start: the standard search order.
    {"a host that keeps the standard order", "tests\\fixtures\\tallyx_host\\tallyx_host.exe",
     false, "16 line", 0},
};

TEST(DllSearch, AfterStartUpNoDllComesFromTheProgramOrWorkingFolder) {
  for (const HostCase& host : kHosts) {
    SCOPED_TRACE(host.name);
    test::ScratchFolder program("ds"), working("dw");
    const std::string exe = program.Join("host.exe");
    const std::string source =
        host.shipped ? test::ShippedProgram(host.program) : BuildOutput(host.program);
    ASSERT_TRUE(CopyFileA(source.c_str(), exe.c_str(), FALSE));
    const std::string fixture = BuildOutput("tests\\fixtures\\logging_dll_with_import\\");
    const std::string helper = fixture + "tallyx_record_helper.dll";
    ASSERT_TRUE(CopyFileA((fixture + "TallyxDll.dll").c_str(),
                          program.Join("TallyxDll.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(helper.c_str(), program.Join("tallyx_record_helper.dll").c_str(),
                          FALSE));
    // Any DLL of ours does as the planted one.
    ASSERT_TRUE(CopyFileA(helper.c_str(), program.Join("planted_beside.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(helper.c_str(), working.Join("planted_working.dll").c_str(), FALSE));

    const std::string record = working.Join("record.txt");
    SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", record.c_str());
    SetEnvironmentVariableA("TEST_LOGGING_BARE_LOADS", "planted_beside.dll;planted_working.dll");
    const test::ChildResult result =
        test::RunChild("\"" + exe + "\" " + host.arguments, working.Path());
    SetEnvironmentVariableA("TEST_LOGGING_BARE_LOADS", nullptr);
    SetEnvironmentVariableA("TEST_LOGGING_RECORD_FILE", nullptr);
    ASSERT_EQ(result.startError, 0u);
    EXPECT_EQ(result.output, "") << "every line went to the library";

    std::map<std::string, std::string> loads;
    int lines = 0;
    std::istringstream stream(test::ReadFileText(record));
    for (std::string line; std::getline(stream, line);) {
      if (line.rfind("bare-load\t", 0) == 0) {
        const size_t tab = line.find('\t', 10);
        loads[line.substr(10, tab - 10)] = line.substr(tab + 1);
      } else {
        ++lines;
      }
    }
    EXPECT_GT(lines, 0) << "the library and the DLL it imports loaded";
    const std::string expected = std::to_string(host.expectedLoadError);
    EXPECT_EQ(loads, (std::map<std::string, std::string>{{"planted_beside.dll", expected},
                                                         {"planted_working.dll", expected}}));
  }
}

}  // namespace
