#!/bin/bash
# Installs what is missing, builds both configurations and runs every test
# under 64-bit Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset x64 >/dev/null
cmake --build --preset x64 -j "$jobs"
cmake --preset release-x86 >/dev/null
cmake --build --preset release-x86 -j "$jobs"
ctest --preset x64 -j "$jobs"
