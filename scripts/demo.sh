#!/bin/bash
# The program's main job on a sample deployment: installs what is missing,
# builds, stages a deployment folder (stand-in vendor packages, sample driver
# and tool MSIs, our logging library), and runs setup.exe twice in a fresh
# Wine prefix with the log viewer attached. The first run installs
# everything, the second finds everything present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
cmake --preset x64 >/dev/null
cmake --build --preset x64 -j "$(nproc)" >/dev/null

. tests/wine/wine-env.sh
build=$root/build/x64
demo=$root/build/demo
prefix=$demo/prefix
ensure_template "$build/wine/template"
stop_prefix "$prefix"
rm -rf "$prefix"
mkdir -p "$demo"
cp -a "$build/wine/template" "$prefix"
start_prefix "$prefix"
trap 'stop_prefix "$prefix"' EXIT
export WINEPREFIX=$prefix

scripts/sample-packages.sh "$build" "$demo/packages"
scripts/make-deployment.sh --setup "$build/app/setup.exe" \
  --logging-dll "$build/logging/TallyxDll.dll" "$demo/packages" "$prefix/drive_c/deploy" >/dev/null
# As on every real Windows; a fresh Wine prefix lacks the key.
"$WINE" reg add 'HKLM\SYSTEM\CurrentControlSet\Control\UsbFlags' /f </dev/null >/dev/null 2>&1
# Windows 10 (the prefix's default is Windows 7, where .NET 2.0 is never installed).
"$WINE" reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1
# cmd reads the full 32-bit exit code (the shell would see only 8 bits).
printf '@echo off\r\nC:\\deploy\\setup.exe\r\necho setup.exe exit code: %%ERRORLEVEL%%\r\n' \
  >"$prefix/drive_c/run-setup.cmd"

echo "Deployment folder C:\\deploy (in $prefix/drive_c/deploy):"
(cd "$prefix/drive_c/deploy" && find . -type f | sort | sed 's/^\.\//  /')

viewer_out=$demo/logview.txt
: >"$viewer_out"
"$WINE" "$build/tools/logview/logview.exe" </dev/null >"$viewer_out" 2>&1 &
viewer=$!
sleep 1
shown=0
show_viewer() {
  sleep 1
  tail -c +$((shown + 1)) "$viewer_out" | tr -d '\r' | sed 's/^/  /'
  shown=$(stat -c %s "$viewer_out")
}
for run in 1 2; do
  echo
  echo "=== Run $run: setup.exe, as seen by logview ==="
  code=$("$WINE" cmd /c 'C:\run-setup.cmd' </dev/null 2>/dev/null | tr -d '\r')
  show_viewer
  echo "$code"
done
kill "$viewer" 2>/dev/null || true

echo
echo "=== The persistent log, C:\\ProgramData\\Tallyx\\Logs\\setup.log ==="
tr -d '\r' <"$prefix/drive_c/ProgramData/Tallyx/Logs/setup.log" | sed 's/^/  /'
