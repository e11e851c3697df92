#!/bin/bash
# Fails when a built Windows binary imports anything but system DLLs: the
# program installs the C++ run times, so it may not depend on any of them.
# usage: check-static.sh BINARY...
set -euo pipefail
allowed='^(kernel32|advapi32|shell32|shlwapi|user32|msvcrt|ntdll|ole32|version)\.dll$'
status=0
for binary in "$@"; do
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$binary imports $dll" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done
[ $status -eq 0 ] && echo "only system DLLs imported: $*"
exit $status
