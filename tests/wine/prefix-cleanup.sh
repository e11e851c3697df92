#!/bin/bash
# CTest cleanup fixture: stops the run's wineserver.
. "$(dirname "$0")/wine-env.sh"
stop_prefix "$1"
