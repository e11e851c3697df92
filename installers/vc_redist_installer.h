// The Visual C++ run times: the 2005 run time in two builds (kinds 1 and 2,
// CVc80RedistInstaller) and the 2008 and 2010 run times (kinds 3 and 4,
// CVc90RedistInstaller), each from its package under "Deployment".
#pragma once

#include <windows.h>

#include <string>

#include "installers/installer.h"

class CVc80RedistInstaller : public IInstaller {
 public:
  // Stores the package path, name and version of `kind` (1 to 4); any
  // other kind leaves all three empty. Reads and logs nothing.
  explicit CVc80RedistInstaller(DWORD kind);
  // Releases the texts; no other effect. Not virtual (see Release).
  ~CVc80RedistInstaller();

  // Runs ~CVc80RedistInstaller and frees the object (created with new).
  void Release() override;

  // 0 when the package is missing (a warning) or when an installed-programs
  // entry carries exactly our name and version (two lines); otherwise 1.
  // Changes nothing.
  int NeedsInstall() override;

  // The kind's name; both 2005 kinds share one.
  std::string GetName() override;

  // Deletes our orphaned Windows Installer product keys, then runs the
  // package with "/q" as RunRedistPackage does and returns its result.
  int Install() override;

 protected:
  // The kind given to the constructor.
  DWORD GetKind() const { return kind_; }
  // The kind's package below the executable's folder; empty for an unknown kind.
  const std::string& GetPackagePath() const { return packagePath_; }

  // Runs `executable` with `arguments` in the folder that holds it, for at
  // most ten minutes: 0, the start's Win32 error (logged here), the exit
  // code, or 258 when it was ended after the time limit. The exit codes 1638
  // and 5100 (a newer build is installed) count as success, with an INFO line.
  int RunRedistPackage(const std::string& executable, const std::string& arguments);

 private:
  // An installed-programs entry with exactly our DisplayName and
  // DisplayVersion; logs it.
  bool IsInstalled();

  // Deletes every product key under HKEY_CLASSES_ROOT "Installer\Products"
  // whose ProductName is our name and that has no "SourceList" subkey.
  // Failures are the registry layer's to log; nothing here.
  void RemoveOrphanedProducts();

  const DWORD kind_;
  const std::string packagePath_;
  const std::string name_;
  const std::string version_;
};

class CVc90RedistInstaller final : public CVc80RedistInstaller {
 public:
  // A CVc80RedistInstaller of `kind` (3 or 4 in the sequence).
  explicit CVc90RedistInstaller(DWORD kind);
  // Adds nothing to the base's destructor.
  ~CVc90RedistInstaller();

  // Runs ~CVc90RedistInstaller (and so the base's) and frees the object.
  void Release() override;

  // Runs the package with "/passive" for kind 4, "/qb" otherwise, as
  // RunRedistPackage does; deletes no product key.
  int Install() override;
};
