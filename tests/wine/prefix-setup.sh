#!/bin/bash
# CTest setup fixture: a fresh copy of the template prefix for this run, with
# a persistent wineserver.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
template=$1 prefix=$2
stop_prefix "$prefix"
ensure_template "$template"
rm -rf "$prefix"
cp -a "$template" "$prefix"
start_prefix "$prefix"
