#!/bin/bash
# The deployment-folder script: names every missing package, lays out a
# complete set the way setup.exe expects it, and writes the fingerprints of
# the files it copied into the setup.exe it put there.
set -uo pipefail
script=$(dirname "$0")/../../scripts/make-deployment.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/packages/Driver"
# A stand-in for setup.exe: bytes around an empty fingerprint table.
empty_table() {
  printf 'SetupDigests/v1\0'
  head -c $((8 + 16 * 128)) /dev/zero
}
{ printf 'MZ before'; empty_table; printf 'after'; } >"$work/setup.exe"
echo library >"$work/TallyxDll.dll"
for name in dotnetfx.exe vcredist_x86.exe vc90redist_x86.exe vcredist_x86_v10_0_40219.exe \
            QEVZU_v6.2.8.ms_ Phone_K_USB_Driver_v3.8.0.msi; do
  echo "$name" >"$work/packages/$name"
done
echo velto >"$work/packages/Driver/Phone_Velto_USB_Driver_v1.4.0.msi"

# Two packages missing: both named, nothing made.
"$script" --setup "$work/setup.exe" "$work/packages" "$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "exit code $rc with missing packages"
grep -qx '  Deployment\\vcredist_x86_v8_0_61001.exe' "$work/err" || fail "vcredist_x86_v8_0_61001.exe not named"
grep -qx '  Driver\\Phone_R_USB_Driver_v1.2.0.msi' "$work/err" || fail "Phone_R_USB_Driver_v1.2.0.msi not named"
[ "$(grep -c '^  ' "$work/err")" -eq 2 ] || fail "other names reported: $(cat "$work/err")"
[ ! -e "$work/out" ] || fail "a folder was made despite missing packages"

# Complete: the layout setup.exe expects.
echo k80 >"$work/packages/vcredist_x86_v8_0_61001.exe"
echo r >"$work/packages/Phone_R_USB_Driver_v1.2.0.msi"
"$script" --setup "$work/setup.exe" --logging-dll "$work/TallyxDll.dll" "$work/packages" "$work/out" >/dev/null \
  || fail "complete set refused"
expected="QEVZU_v6.2.8.ms_
TallyxDll.dll
setup.exe
Deployment/dotnetfx.exe
Deployment/vc90redist_x86.exe
Deployment/vcredist_x86.exe
Deployment/vcredist_x86_v10_0_40219.exe
Deployment/vcredist_x86_v8_0_61001.exe
Driver/Phone_K_USB_Driver_v3.8.0.msi
Driver/Phone_R_USB_Driver_v1.2.0.msi
Driver/Phone_Velto_USB_Driver_v1.4.0.msi"
actual=$(cd "$work/out" && find . -type f | sed 's|^\./||' | sort -t/ -k1,1 | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] || fail "layout: $actual"
[ "$(cat "$work/out/Driver/Phone_Velto_USB_Driver_v1.4.0.msi")" = velto ] || fail "Driver/ subfolder not used"

# The table in the folder's setup.exe: path and SHA-256 of each copied file,
# in place (same size, same bytes around it); the source setup.exe unchanged.
table() {  # prints "path sha256" per entry of the table in $1
  python3 - "$1" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
at = image.find(b"SetupDigests/v1\0") + 16
count, = struct.unpack_from("<I", image, at)
for i in range(count):
    entry = image[at + 8 + i * 128 : at + 8 + (i + 1) * 128]
    print(entry[:96].rstrip(b"\0").decode(), entry[96:].hex())
PY
}
expected_table=$(cd "$work/out" && for f in QEVZU_v6.2.8.ms_ TallyxDll.dll Deployment/* Driver/*; do
  echo "${f//\//\\} $(sha256sum "$f" | cut -c1-64)"
done | LC_ALL=C sort)
[ "$(table "$work/out/setup.exe" | LC_ALL=C sort)" = "$expected_table" ] ||
  fail "fingerprints: $(table "$work/out/setup.exe")"
[ "$(stat -c %s "$work/out/setup.exe")" = "$(stat -c %s "$work/setup.exe")" ] || fail "setup.exe changed size"
[ "$(head -c 9 "$work/out/setup.exe")" = "MZ before" ] || fail "bytes before the table changed"
[ "$(tail -c 5 "$work/out/setup.exe")" = after ] || fail "bytes after the table changed"
[ -z "$(table "$work/setup.exe")" ] || fail "the source setup.exe was changed"

# Without the logging library it is not fingerprinted.
"$script" --setup "$work/setup.exe" "$work/packages" "$work/out2" >/dev/null || fail "set without library refused"
table "$work/out2/setup.exe" | grep -q TallyxDll && fail "fingerprint of a library that was not copied"
[ "$(table "$work/out2/setup.exe" | wc -l)" -eq 9 ] || fail "not nine fingerprints without the library"

# A setup.exe without a table (or with two) cannot carry fingerprints: no folder.
for variant in none two; do
  case $variant in
    none) printf 'MZ no table' >"$work/bad.exe" ;;
    two) { empty_table; empty_table; } >"$work/bad.exe" ;;
  esac
  "$script" --setup "$work/bad.exe" "$work/packages" "$work/out3" >/dev/null 2>"$work/err"
  rc=$?
  [ $rc -eq 1 ] || fail "setup.exe with $variant table: exit code $rc"
  grep -q "takes no fingerprints" "$work/err" || fail "setup.exe with $variant table: $(cat "$work/err")"
  [ ! -e "$work/out3" ] || fail "setup.exe with $variant table: a folder was left"
done

[ $failures -eq 0 ] && echo "make-deployment: all checks passed"
exit $failures
