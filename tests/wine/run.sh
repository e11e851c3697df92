#!/bin/bash
# The cross-compiling emulator: runs a Windows program in the run's prefix.
. "$(dirname "$0")/wine-env.sh"
skip_without_32bit_code
export WINEPREFIX=$SETUP_WINEPREFIX
exec "$WINE" "$@"
