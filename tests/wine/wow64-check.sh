#!/bin/bash
# CTest setup fixture of the i686 tests: runs one small 32-bit program in the
# run's prefix and fails, saying why, when this machine cannot run 32-bit
# Windows programs, instead of letting every i686 test fail on its own.
# usage: wow64-check.sh PREFIX PROBE_EXE
set -uo pipefail
. "$(dirname "$0")/wine-env.sh"
prefix=$1 probe=$2
if [ ! -f "$WOW64_DLL_DIR/.complete" ]; then
  echo "Wine's 32-bit DLLs are missing ($WOW64_DLL_DIR): run scripts/deps.sh."
  exit 1
fi
output=$(WINEPREFIX=$prefix "$WINE" "$probe" </dev/null 2>&1)
rc=$?
if [ $rc -ne 0 ]; then
  echo "This machine cannot run 32-bit Windows programs: wine64 $(basename "$probe") ended with $rc."
  echo "$output"
  echo "Wine's WoW64 mode runs 32-bit x86 code in the same Linux process, which needs a kernel"
  echo "that executes 32-bit code (IA-32 emulation, the int 0x80 gate); a kernel without it"
  echo "logs 'general protection fault ... in ntdll.so' (dmesg). Run the i686 tests on a"
  echo "machine whose kernel has it, or see README for SETUP_SKIP_X86_TESTS."
  exit 1
fi
echo "32-bit Windows programs run: $(basename "$probe") printed: $output"
