#!/bin/bash
# CTest setup fixture of the i686 tests: says once, before them, whether this
# machine runs 32-bit Windows programs.
# - It does: exit 0, and the i686 tests run.
# - Wine's 32-bit DLLs are missing, or the kernel runs 32-bit code and Wine
#   still cannot start a 32-bit program: a failure (exit 1), and the i686
#   tests are not run.
# - The kernel cannot run 32-bit x86 code at all (some virtual machines'
#   kernels): no 32-bit Windows program can run here. Every i686 test is
#   skipped (exit 77; the MARKER file tells run.sh and scenario.sh), while
#   the x86_64 tests run as usual.
# usage: wow64-check.sh PREFIX PROBE_EXE MARKER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
prefix=$1 probe=$2 marker=$3
rm -f "$marker"
if [ ! -f "$WOW64_DLL_DIR/.complete" ]; then
  echo "Wine's 32-bit DLLs are missing ($WOW64_DLL_DIR): run scripts/deps.sh."
  exit 1
fi
output=$(WINEPREFIX=$prefix "$WINE" "$probe" </dev/null 2>&1)
rc=$?
if [ $rc -eq 0 ]; then
  echo "32-bit Windows programs run here: $(basename "$probe") printed $output"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The subshell reports the probe's fault, into /dev/null.
if cc -O1 -o "$work/ia32_probe" "$here/ia32_probe.c" && ("$work/ia32_probe"; exit $?) 2>/dev/null; then
  echo "This kernel runs 32-bit code, but wine64 $(basename "$probe") ended with $rc:"
  echo "$output"
  exit 1
fi
touch "$marker"
echo "SKIPPED: this machine's kernel cannot run 32-bit x86 code (tests/wine/ia32_probe.c faults:"
echo "no int 0x80 gate or 32-bit code segment), which Wine's WoW64 mode needs. No i686 test"
echo "can run here; they are all skipped. Run them on a machine whose kernel has IA-32 emulation."
exit 77
