#!/bin/bash
# The deployment-folder script: names every missing package, and lays out a
# complete set the way setup.exe expects it.
set -uo pipefail
script=$(dirname "$0")/../../scripts/make-deployment.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/packages/Driver"
touch "$work/setup.exe" "$work/TallyxDll.dll"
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

[ $failures -eq 0 ] && echo "make-deployment: all checks passed"
exit $failures
