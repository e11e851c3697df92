#!/bin/bash
# Benchmark of a no-op run: setup.exe on a machine where every component is
# present, with 2,000 other programs in the uninstall key, against a baseline
# of one plain pass over that key (bench/uninstall_enum.exe). Two setup.exe
# are measured: the x86_64 build, and the i686 release program as it ships
# (it runs in Wine's WoW64 mode and reads the 32-bit registry view, which is
# seeded alike). Prints the median times and each program's ratio to the
# baseline, the sizes, the peak memory, the exit codes and the number of log
# lines. Then the cost of the package check that a fingerprinted setup.exe
# makes before each package (bench/fingerprint_check.exe on a 100 MB file,
# against one plain pass of reads over it).
#
# The deployment has no logging library: every log line goes to standard
# output, a pipe read by the runner (which counts the lines), and to the
# debug mailslot, the path of every run without the maker's library.
# "msiexec.exe" in the prefix's system folders, where setup.exe takes it
# from, is a stub that exits with 0 at once; the script checks that every run
# started it rather than Wine's msiexec.
#
# usage: scripts/bench.sh
#   BENCH_RUNS=N         timed runs per command (default 20)
#   BENCH_ENTRIES=N      other programs in the uninstall key (default 2000)
#   BENCH_BUILD_DIR=DIR  x86_64 build folder (default build/x64)
#   BENCH_CHECK_RUNS=N   timed passes of the package check (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${BENCH_RUNS:-20}
entries=${BENCH_ENTRIES:-2000}
warmups=2
memory_runs=3
check_runs=${BENCH_CHECK_RUNS:-10}
build=${BENCH_BUILD_DIR:-$root/build/x64}

scripts/deps.sh
cmake --preset x64 -B "$build" >/dev/null
# Only what the benchmark needs, not the test programs.
cmake --build "$build" -j "$(nproc)" --target setup vendor_standin msi_packages \
  bench_runner uninstall_enum seed_uninstall msiexec_stub fingerprint_check >/dev/null
release=$root/build/x86
cmake --preset release-x86 >/dev/null
cmake --build --preset release-x86 -j "$(nproc)" --target setup >/dev/null

. tests/wine/wine-env.sh
work=$build/bench-run
prefix=$work/prefix
ensure_template "$build/wine/template"
stop_prefix "$prefix"
rm -rf "$work"
mkdir -p "$work"
cp -a "$build/wine/template" "$prefix"
start_prefix "$prefix"
trap 'stop_prefix "$prefix"' EXIT
export WINEPREFIX=$prefix

wine_run() { "$WINE" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

deploy=$prefix/drive_c/deploy
deploy32=$prefix/drive_c/deploy32
scripts/sample-packages.sh "$build" "$work/packages"
scripts/make-deployment.sh --setup "$build/app/setup.exe" "$work/packages" "$deploy" >/dev/null
scripts/make-deployment.sh --setup "$release/app/setup.exe" "$work/packages" "$deploy32" >/dev/null
# Wine runs its built-in msiexec unless its DLL overrides say "native". A
# 32-bit setup.exe takes the one in syswow64.
system32=$prefix/drive_c/windows/system32
syswow64=$prefix/drive_c/windows/syswow64
cp "$build/bench/msiexec.exe" "$system32/msiexec.exe"
[ -d "$syswow64" ] && cp "$build/bench/msiexec.exe" "$syswow64/msiexec.exe"
wine_run reg add 'HKCU\Software\Wine\DllOverrides' /v msiexec.exe /d native /f >/dev/null
# The stub records its calls beside itself: one record per program folder.
stub_calls_of() {
  if [ "$1" = deploy32 ]; then echo "$syswow64/msiexec.exe.calls"; else echo "$system32/msiexec.exe.calls"; fi
}
mkdir -p "$prefix/drive_c/bench"
cp "$build/bench/uninstall_enum.exe" "$prefix/drive_c/bench/"
wine_run "$build/bench/seed_uninstall.exe" "$entries"
# Windows 10, where the .NET step reads its setup flag; on the prefix's
# default, Windows 7, it passes over without looking.
wine_run reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null

runner=$build/bench/bench_runner.exe
folders=(deploy)
measure32=()
if runs_32bit_programs "$prefix"; then
  folders+=(deploy32)
  measure32=("i686 release setup.exe no-op run" 'C:\deploy32\setup.exe')
else
  echo "This machine cannot run 32-bit Windows programs (tests/wine/wow64-check.sh):" \
    "the i686 release program is not timed." >&2
fi
for folder in "${folders[@]}"; do
  echo
  echo "=== Check run: C:\\$folder\\setup.exe once, its log ==="
  wine_run "$runner" --runs 1 --warmup 0 --memory-runs 0 --show-output \
    "setup.exe" "C:\\$folder\\setup.exe"
  usb_values=$(wine_run reg query 'HKLM\SYSTEM\CurrentControlSet\Control\UsbFlags' | grep -c REG_ || true)
  echo "UsbFlags values written: $usb_values"
  stub_calls=$(stub_calls_of "$folder")
  if [ ! -f "$stub_calls" ] || [ "$(wc -l <"$stub_calls")" -ne 1 ] ||
     ! grep -qF "/i \"C:\\$folder\\QEVZU_v6.2.8.ms_\"" "$stub_calls"; then
    echo "C:\\$folder\\setup.exe did not start the msiexec.exe stub in the system folder" >&2
    exit 1
  fi
  echo "msiexec.exe stub started with: $(tr -d '\r' <"$stub_calls")"
done

echo
echo "=== Measurement ==="
wine_run "$runner" --runs "$runs" --warmup "$warmups" --memory-runs "$memory_runs" \
  "setup.exe no-op run" 'C:\deploy\setup.exe' \
  "baseline, one pass over the uninstall key" 'C:\bench\uninstall_enum.exe' \
  "${measure32[@]}"
expected=$((1 + warmups + runs + memory_runs))
for folder in "${folders[@]}"; do
  started=$(wc -l <"$(stub_calls_of "$folder")")
  echo "msiexec.exe stub starts from C:\\$folder: $started of $expected setup.exe runs"
  [ "$started" -eq "$expected" ] || { echo "some run did not start the stub" >&2; exit 1; }
done

echo
echo "=== Package check, per 100 MB of package ==="
# The deployment script's writer puts the file's fingerprint into the
# program, as it does for setup.exe.
check=$prefix/drive_c/bench/check
mkdir -p "$check"
cp "$build/bench/fingerprint_check.exe" "$check/"
head -c 100000000 /dev/urandom >"$check/package.bin"
python3 scripts/write-fingerprints.py "$check/fingerprint_check.exe" "$check" package.bin
wine_run 'C:\bench\check\fingerprint_check.exe' --runs "$check_runs" package.bin
rm -f "$check/package.bin"

echo
echo "=== setup.exe size ==="
x64=$build/app/setup.exe
stripped=$work/setup-stripped.exe
x86_64-w64-mingw32-strip -o "$stripped" "$x64"
echo "x86_64 ($(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2)): $(stat -c %s "$x64") bytes," \
  "$(stat -c %s "$stripped") bytes without debug information"
x86=$release/app/setup.exe
echo "i686 release, as it ships: $(stat -c %s "$x86") bytes" \
  "(its debug information beside it in the build folder: $(stat -c %s "$x86.debug") bytes)"
