// Release must run the class's own destructor and free the object. The
// destructors only release the strings, so this is seen in the heap: this
// program counts every allocation and release of the global operators.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "installers/dotnet20_installer.h"
#include "installers/usb_driver_installer.h"
#include "installers/vaq_installer.h"
#include "installers/vc_redist_installer.h"

namespace {
long g_allocations = 0;
long g_releases = 0;
}  // namespace

void* operator new(std::size_t size) {
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  ++g_allocations;
  return memory;
}

void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  ++g_releases;
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

TEST(InstallerLifetime, ReleaseRunsTheDestructorAndFreesTheObject) {
  // Texts longer than the strings' inline buffer, so that each destructor
  // has heap memory to give back.
  const std::string longText(64, 'x');
  const struct {
    const char* what;
    std::function<IInstaller*()> create;
  } cases[] = {
      {"CDotNet20Installer", [] { return new CDotNet20Installer; }},
      {"CVc80RedistInstaller", [] { return new CVc80RedistInstaller(1); }},
      {"CVc90RedistInstaller", [] { return new CVc90RedistInstaller(3); }},
      {"CUsbDriverInstaller",
       [&] { return new CUsbDriverInstaller(longText, longText, longText, longText, 0); }},
      {"CVaqInstaller", [&] { return new CVaqInstaller(longText, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long allocationsBefore = g_allocations;
    const long releasesBefore = g_releases;
    IInstaller* installer = c.create();
    const long allocated = g_allocations - allocationsBefore;
    EXPECT_GE(allocated, 2);  // the object and at least one string
    installer->Release();
    EXPECT_EQ(g_releases - releasesBefore, allocated);
  }
}

}  // namespace
