#!/bin/bash
# Runs one Windows program in a prefix of its own: a copy of the template,
# removed afterwards. Used by tests that change the machine for real.
set -uo pipefail
. "$(dirname "$0")/wine-env.sh"
skip_without_32bit_code
template=$1 workdir=$2
shift 2
ensure_template "$template"
prefix=$workdir/prefix
stop_prefix "$prefix"
rm -rf "$prefix"
mkdir -p "$workdir"
cp -a "$template" "$prefix"
start_prefix "$prefix"
WINEPREFIX=$prefix "$WINE" "$@"
rc=$?
stop_prefix "$prefix"
rm -rf "$prefix"
exit $rc
