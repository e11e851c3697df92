#include "installers/installer.h"

#include <gtest/gtest.h>

namespace {

int g_destroyed = 0;

class FakeInstaller final : public IInstaller {
 public:
  ~FakeInstaller() { ++g_destroyed; }
  void Release() override { delete this; }
  int NeedsInstall() override { return 11; }
  std::string GetName() override { return "fake"; }
  int Install() override { return 33; }
};

// Calls slot `index` of the object's table of virtual functions directly,
// as a caller that only knows the table's layout would.
template <typename Result>
Result CallSlot(IInstaller* object, int index) {
  using Slot = Result (*)(IInstaller*);
  void** table = *reinterpret_cast<void***>(object);
  return reinterpret_cast<Slot>(table[index])(object);
}

TEST(InstallerInterface, SlotsAreReleaseNeedsInstallGetNameInstall) {
  FakeInstaller* installer = new FakeInstaller;
  IInstaller* object = installer;
  EXPECT_EQ(CallSlot<int>(object, 1), 11);
  EXPECT_EQ(CallSlot<int>(object, 3), 33);
  // Slot 2 returns a class by value (hidden result pointer), so it is
  // checked through the interface.
  EXPECT_EQ(object->GetName(), "fake");
  g_destroyed = 0;
  CallSlot<void>(object, 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(InstallerInterface, ReleaseRunsTheClassDestructor) {
  g_destroyed = 0;
  IInstaller* object = new FakeInstaller;
  object->Release();
  EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
