#!/bin/bash
# Fills a folder with sample packages built by the x64 build: stand-ins for
# the five vendor installers (they register what the real ones would) and
# the sample driver and tool MSIs.
# usage: sample-packages.sh X64_BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$1 output=$2
rm -rf "$output"
mkdir -p "$output"
for name in dotnetfx.exe vcredist_x86_v8_0_61001.exe vcredist_x86.exe \
            vc90redist_x86.exe vcredist_x86_v10_0_40219.exe; do
  cp "$build/tests/fixtures/vendor_standin/vendor_standin.exe" "$output/$name"
done
msi=$build/tests/fixtures/msi_packages
cp "$msi"/Phone_K_USB_Driver_v3.8.0.msi "$msi"/Phone_R_USB_Driver_v1.2.0.msi \
   "$msi"/Phone_Velto_USB_Driver_v1.4.0.msi "$msi"/QEVZU_v6.2.8.ms_ "$output/"
