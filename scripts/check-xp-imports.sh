#!/bin/bash
# Fails when a built i686 program could not load on Windows XP SP3 (32-bit):
# when it imports a function that XP lacks (each one named), when its PE
# subsystem version is above 5.1 (XP's loader refuses it), or when it is not
# an i686 program at all.
#
# The functions XP lacks are those that the mingw-w64 headers declare for
# Windows 10 (_WIN32_WINNT=0x0A00) but not for XP (0x0501), found at check
# time with gcc's -aux-info, plus the few later ones that the headers
# declare unguarded (listed below), plus msvcrt.dll's secure CRT functions
# (*_s), which came with Windows Vista.
#
# usage: check-xp-imports.sh BINARY...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 BINARY..." >&2; exit 64; }

# Later than XP, declared by the headers whatever _WIN32_WINNT says.
unguarded_later=(
  RegGetValueA RegGetValueW RegDeleteKeyExA RegDeleteKeyExW          # Vista
  GetThreadId GetCurrentProcessorNumber                              # Vista
  SetDefaultDllDirectories AddDllDirectory RemoveDllDirectory        # Windows 8 (7 with KB2533623)
  SetThreadErrorMode GetThreadErrorMode                              # Windows 7
  GetSystemTimePreciseAsFileTime GetOverlappedResultEx               # Windows 8
  SetSearchPathMode                                                  # Vista SP2, XP only with an update
  # XP Professional x64 Edition only:
  RegDisableReflectionKey RegEnableReflectionKey RegQueryReflectionKey
  Wow64DisableWow64FsRedirection Wow64RevertWow64FsRedirection Wow64EnableWow64FsRedirection
  EnumSystemFirmwareTables GetSystemFirmwareTable
)
# Declared for Vista by the headers, but XP SP3 has them.
xp_sp3_has=(SetProcessDEPPolicy GetProcessDEPPolicy GetSystemDEPPolicy)

gcc=i686-w64-mingw32-gcc-win32
command -v "$gcc" >/dev/null || gcc=i686-w64-mingw32-gcc-posix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every function prototype the headers of the system DLLs declare for `version`.
declared_functions() {
  local version=$1
  printf '%s\n' '#include <windows.h>' '#include <shellapi.h>' '#include <shlobj.h>' \
    '#include <shlwapi.h>' '#include <objbase.h>' '#include <winver.h>' >"$work/all.c"
  "$gcc" -x c -fsyntax-only -D_WIN32_WINNT="$version" -DWINVER="$version" \
    -aux-info "$work/aux-$version" "$work/all.c"
  # "/* header:line:NC */ extern BOOL WINAPI Name (params);" -> Name
  sed -E -n 's/^\/\* [^*]* \*\/ .*[ *]([A-Za-z_][A-Za-z0-9_]*) \(.*/\1/p' "$work/aux-$version" | sort -u
}
declared_functions 0x0501 >"$work/xp"
declared_functions 0x0A00 >"$work/win10"
{
  comm -13 "$work/xp" "$work/win10"
  printf '%s\n' "${unguarded_later[@]}"
} | sort -u | comm -23 - <(printf '%s\n' "${xp_sp3_has[@]}" | sort -u) >"$work/later"
if ! grep -qx CancelSynchronousIo "$work/later" || ! grep -qx GetTickCount64 "$work/later"; then
  echo "check-xp-imports: could not derive the list of later functions from the headers" >&2
  exit 2
fi

status=0
for binary in "$@"; do
  headers=$(i686-w64-mingw32-objdump -p "$binary" 2>/dev/null) || headers=""
  if ! grep -q 'file format pei-i386' <<<"$headers"; then
    echo "$binary: not an i686 Windows program" >&2
    status=1
    continue
  fi
  major=$(sed -n 's/^MajorSubsystemVersion\s*//p' <<<"$headers")
  minor=$(sed -n 's/^MinorSubsystemVersion\s*//p' <<<"$headers")
  if [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 1 ]; }; then
    echo "$binary: subsystem version $major.$minor; Windows XP loads 5.1 at most" >&2
    status=1
  fi
  # "DLL Name: KERNEL32.dll", then one "<vma> <hint> <name>" line per import.
  while read -r dll function; do
    if grep -qx "$function" "$work/later" ||
       { [ "${dll,,}" = msvcrt.dll ] && [[ $function == *_s ]]; }; then
      echo "$binary imports $function from $dll, which Windows XP SP3 lacks" >&2
      status=1
    fi
  done < <(awk '/^\tDLL Name: /{dll=$3; next} /^$/{dll=""} dll && /^\t[0-9a-f]+\t/{print dll, $NF}' \
             <<<"$headers")
done
[ $status -ne 0 ] || echo "Windows XP SP3 can load: $*"
exit $status
