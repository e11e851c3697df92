#!/bin/bash
# Installs what is missing, builds both configurations (the x86_64 build
# with its tests, the i686 release program and a release deployment folder
# of sample packages), runs every test under 64-bit Wine, then fuzzes the
# text and version parsers natively for about a minute.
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
scripts/check-static.sh build/x64/app/setup.exe build/x64/logging/TallyxDll.dll \
  build/x86/app/setup.exe build/x86/logging/TallyxDll.dll build/x86/tools/logview/logview.exe
ctest --preset x64 -j "$jobs"
scripts/fuzz.sh -t 30
