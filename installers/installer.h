// The one interface through which the installation sequence handles every
// component. The slot order is fixed: Release, NeedsInstall, GetName, Install.
#pragma once

#include <string>

class IInstaller {
 public:
  // Runs the class's own destructor and frees the object; only for objects
  // created with new.
  virtual void Release() = 0;

  // Nonzero when the component must be installed now. Changes nothing; when
  // it answers 0 it has logged why.
  virtual int NeedsInstall() = 0;

  // A copy of the component's name.
  virtual std::string GetName() = 0;

  // Runs the package and waits for it: 0 on success, otherwise the start's
  // Win32 error (logged here), the package's exit code or the wait's result
  // (258 after the time limit). Leaves no process or handle behind.
  virtual int Install() = 0;

 protected:
  // Not virtual: Release is the only way to end an object's life through the
  // interface. Protected so that `delete` through IInstaller* cannot compile.
  ~IInstaller() = default;
};
