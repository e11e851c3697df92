#!/bin/bash
# The Windows XP load check: small programs built here, each with one fault,
# are refused with the fault named; a plain one passes.
set -uo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-xp-imports.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# build NAME COMPILER SOURCE [OPTION...]
build() {
  local name=$1 compiler=$2 source=$3
  shift 3
  printf '#include <windows.h>\n#include <string.h>\n%s\n' "$source" >"$work/$name.c"
  "$compiler" -Os "$@" "$work/$name.c" -o "$work/$name.exe" -ladvapi32 ||
    fail "$name.exe could not be built"
}
gcc32=i686-w64-mingw32-gcc-win32
build plain "$gcc32" 'int main(void) { return (int)GetTickCount(); }' \
  -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1
# What the output drain and the -posix run time once imported.
build vista "$gcc32" 'int main(void) { CancelSynchronousIo(0); return (int)GetTickCount64(); }' \
  -D_WIN32_WINNT=0x0600
# Declared by the headers for XP too.
build unguarded "$gcc32" \
  'int main(void) { return RegGetValueA(HKEY_CURRENT_USER, 0, 0, RRF_RT_ANY, 0, 0, 0); }'
build secure "$gcc32" \
  'int main(int argc, char** argv) { char b[8]; (void)argc; return strcpy_s(b, sizeof b, argv[0]); }'
build vista_subsystem "$gcc32" 'int main(void) { return 0; }' \
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
build x86_64 x86_64-w64-mingw32-gcc-posix 'int main(void) { return 0; }'

# One call for all faulty programs (deriving the list takes a while): each
# expected line must be there, and no other.
expected=(
  "vista.exe imports CancelSynchronousIo from KERNEL32.dll, which Windows XP SP3 lacks"
  "vista.exe imports GetTickCount64 from KERNEL32.dll, which Windows XP SP3 lacks"
  "unguarded.exe imports RegGetValueA from ADVAPI32.dll, which Windows XP SP3 lacks"
  "secure.exe imports strcpy_s from msvcrt.dll, which Windows XP SP3 lacks"
  "vista_subsystem.exe: subsystem version 6.0; Windows XP loads 5.1 at most"
  "x86_64.exe: not an i686 Windows program"
)
(cd "$work" && "$script" plain.exe vista.exe unguarded.exe secure.exe vista_subsystem.exe \
   x86_64.exe >/dev/null 2>faults.err)
rc=$?
[ $rc -eq 1 ] || fail "faulty programs: exit code $rc, expected 1"
for line in "${expected[@]}"; do
  grep -qxF "$line" "$work/faults.err" || fail "not reported: $line"
done
[ "$(wc -l <"$work/faults.err")" -eq ${#expected[@]} ] ||
  fail "other complaints: $(cat "$work/faults.err")"

(cd "$work" && "$script" plain.exe >"$work/plain.out" 2>&1) || fail "plain.exe refused: $(cat "$work/plain.out")"

[ $failures -eq 0 ] && echo "check-xp-imports.sh: all cases passed"
exit $((failures > 0))
