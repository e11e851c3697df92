// The Windows list of installed programs, as the installers consult it.
#pragma once

#include "sys/registry.h"

// Below HKEY_LOCAL_MACHINE: one subkey per installed program.
inline constexpr char kUninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// True when one entry of the list carries every value of `expected` as text
// equal to it (same length, same bytes, letter case included). False when
// none does, or when the list cannot be read (the registry layer has logged
// that). Logs nothing of its own.
bool HasUninstallEntry(const ExpectedValues& expected);
