#!/bin/bash
# Installs what is missing, builds the three configurations (the x86_64 build
# with its tests, the i686 release programs with a release deployment folder
# of sample packages, the i686 tests), checks that the release programs load
# on Windows XP SP3, and runs every test under Wine: the x86_64 ones, and the
# i686 ones ("x86." names) in Wine's WoW64 mode against the release programs;
# then fuzzes the text and version parsers natively for about a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
jobs=$(nproc)
cmake --preset x64 >/dev/null
cmake --build --preset x64 -j "$jobs"
scripts/sample-packages.sh build/x64 build/sample-packages
cmake --preset release-x86 -DSETUP_PACKAGES_DIR="$root/build/sample-packages" >/dev/null
cmake --build --preset release-x86 -j "$jobs"
cmake --build --preset release-x86 --target deployment
if find build/x86/deployment -name '*.debug' | grep -q .; then
  echo "debug information in the deployment folder" >&2
  exit 1
fi
cmake --preset x86-tests >/dev/null
cmake --build --preset x86-tests -j "$jobs"
release=(build/x86/app/setup.exe build/x86/logging/TallyxDll.dll build/x86/tools/logview/logview.exe)
scripts/check-static.sh build/x64/app/setup.exe build/x64/logging/TallyxDll.dll "${release[@]}"
scripts/check-xp-imports.sh "${release[@]}"
status=0
ctest --preset x64 -j "$jobs" || status=1
ctest --preset x86-tests -j "$jobs" || status=1
if [ -f build/x86-tests/wine/no-32bit-code ]; then
  echo "WARNING: this machine cannot run 32-bit code: the i686 tests (x86.*) were skipped," \
       "and the program that ships went untested here." >&2
fi
scripts/fuzz.sh -t 30 || status=1
exit $status
