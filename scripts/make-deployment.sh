#!/bin/bash
# Assembles a deployment folder the way setup.exe expects it:
#   OUTPUT/setup.exe, OUTPUT/TallyxDll.dll (if given),
#   OUTPUT/Deployment/<the five vendor packages>,
#   OUTPUT/Driver/<the three driver packages>,
#   OUTPUT/QEVZU_v6.2.8.ms_
# from a folder of packages (flat, or already laid out in Deployment/ and
# Driver/). Fails, naming every missing package, when one is not there.
# The setup.exe in OUTPUT carries the SHA-256 of every file copied beside it
# and runs only those files: a changed package needs a new folder.
#
# usage: make-deployment.sh --setup SETUP_EXE [--logging-dll DLL] PACKAGES_DIR OUTPUT_DIR
set -euo pipefail

vendor_packages=(dotnetfx.exe vcredist_x86_v8_0_61001.exe vcredist_x86.exe
                 vc90redist_x86.exe vcredist_x86_v10_0_40219.exe)
driver_packages=(Phone_K_USB_Driver_v3.8.0.msi Phone_R_USB_Driver_v1.2.0.msi
                 Phone_Velto_USB_Driver_v1.4.0.msi)
tool_package=QEVZU_v6.2.8.ms_

setup="" logging_dll=""
while [ $# -gt 0 ]; do
  case $1 in
    --setup) setup=$2; shift 2 ;;
    --logging-dll) logging_dll=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ] || [ -z "$setup" ]; then
  echo "usage: $0 --setup SETUP_EXE [--logging-dll DLL] PACKAGES_DIR OUTPUT_DIR" >&2
  exit 64
fi
packages=$1 output=$2

# Prints the path of package $2 found in $1 (flat or in the subfolder $3).
find_package() {
  local dir=$1 name=$2 sub=$3
  for candidate in "$dir/$name" "$dir/$sub/$name"; do
    if [ -f "$candidate" ]; then echo "$candidate"; return 0; fi
  done
  return 1
}

missing=()
for name in "${vendor_packages[@]}"; do
  find_package "$packages" "$name" Deployment >/dev/null || missing+=("Deployment\\$name")
done
for name in "${driver_packages[@]}"; do
  find_package "$packages" "$name" Driver >/dev/null || missing+=("Driver\\$name")
done
find_package "$packages" "$tool_package" . >/dev/null || missing+=("$tool_package")
[ -f "$setup" ] || missing+=("setup.exe ($setup)")
[ -z "$logging_dll" ] || [ -f "$logging_dll" ] || missing+=("TallyxDll.dll ($logging_dll)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "The deployment folder cannot be made; missing packages in $packages:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

rm -rf "$output"
mkdir -p "$output/Deployment" "$output/Driver"
cp "$setup" "$output/setup.exe"
[ -z "$logging_dll" ] || cp "$logging_dll" "$output/TallyxDll.dll"
for name in "${vendor_packages[@]}"; do
  cp "$(find_package "$packages" "$name" Deployment)" "$output/Deployment/$name"
done
for name in "${driver_packages[@]}"; do
  cp "$(find_package "$packages" "$name" Driver)" "$output/Driver/$name"
done
cp "$(find_package "$packages" "$tool_package" .)" "$output/$tool_package"

copied=("$tool_package")
[ -z "$logging_dll" ] || copied+=(TallyxDll.dll)
for name in "${vendor_packages[@]}"; do copied+=("Deployment\\$name"); done
for name in "${driver_packages[@]}"; do copied+=("Driver\\$name"); done
if ! python3 "$(dirname "$0")/write-fingerprints.py" "$output/setup.exe" "$output" "${copied[@]}"; then
  echo "The deployment folder cannot be made: $setup takes no fingerprints." >&2
  rm -rf "$output"
  exit 1
fi
echo "Deployment folder ready: $output"
