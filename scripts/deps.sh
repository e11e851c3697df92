#!/bin/bash
# Installs what building and testing need on Debian 12, only what is missing,
# and Wine's 32-bit DLLs for running the i686 programs (see below).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(cmake make python3 gcc libc6-dev googletest
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine64 wixl msitools
          clang-14 libclang-rt-14-dev llvm-14)  # fuzzing: libFuzzer, sanitizers, symbolizer
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# 64-bit Wine runs i686 programs in its WoW64 mode once it finds Wine's i386
# PE DLLs. Debian ships them in libwine:i386, which cannot be installed here
# (it needs 32-bit Linux support, and would break /usr/bin/wine), so its
# files are unpacked into a cache folder outside the repository, once per
# Wine version. The folder holds the DLLs in "i386-windows" and a link
# "x86_64-unix" to Wine's own Unix libraries, because Wine looks for a DLL's
# Unix side beside the folder it found the DLL in (without it the 32-bit
# msiexec.exe fails to start). tests/wine/wine-env.sh puts the folder in
# WINEDLLPATH.
. "$root/tests/wine/wine-env.sh"
if [ ! -f "$WOW64_DLL_DIR/.complete" ]; then
  echo "Fetching Wine's 32-bit DLLs (libwine:i386 $WINE_VERSION) into $WOW64_DLL_DIR"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
    $sudo_cmd apt-get update -q
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt-get download warns that it cannot drop privileges into a folder that
  # its "_apt" user cannot write; the download works all the same.
  if ! (cd "$work" && apt-get download -q "libwine:i386=$WINE_VERSION" 2>/dev/null); then
    $sudo_cmd apt-get update -q
    (cd "$work" && apt-get download -q "libwine:i386=$WINE_VERSION" 2>/dev/null)
  fi
  dpkg-deb -x "$work"/libwine_*_i386.deb "$work/unpacked"
  mkdir -p "$work/dlls"
  mv "$work/unpacked/usr/lib/i386-linux-gnu/wine/i386-windows" "$work/dlls/i386-windows"
  ln -s /usr/lib/x86_64-linux-gnu/wine/x86_64-unix "$work/dlls/x86_64-unix"
  touch "$work/dlls/.complete"
  $sudo_cmd mkdir -p "$(dirname "$WOW64_DLL_DIR")"
  $sudo_cmd rm -rf "$WOW64_DLL_DIR"
  $sudo_cmd cp -a "$work/dlls" "$WOW64_DLL_DIR"
fi
