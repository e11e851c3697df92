# Sourced by the Wine scripts: a quiet, headless 64-bit Wine that also runs
# 32-bit Windows programs (WoW64 mode).
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all
# Wine's i386 DLLs, unpacked by scripts/deps.sh for the installed Wine
# version. A prefix made with them gets a populated syswow64 where the
# kernel runs 32-bit code (runs_32bit_programs).
WINE_VERSION=$(dpkg-query -W -f='${Version}' libwine:amd64 2>/dev/null || true)
WOW64_DLL_DIR=/var/cache/setup-wine-wow64/${WINE_VERSION:-none}
export WINEDLLPATH=$WOW64_DLL_DIR
# No Mono or Gecko download prompts when a prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

TEMPLATE_MARK=.setup-template-3

# Creates the template prefix once; later runs reuse it. Windows are created
# by Wine's null display driver, so that window tests run headless.
ensure_template() {
  local template=$1
  if [ ! -f "$template/$TEMPLATE_MARK" ]; then
    rm -rf "$template" "$template.tmp"
    mkdir -p "$(dirname "$template")"
    WINEPREFIX="$template.tmp" "$WINE" wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$template.tmp" "$WINE" reg add 'HKCU\Software\Wine\Drivers' \
      /v Graphics /d null /f </dev/null >/dev/null 2>&1
    WINEPREFIX="$template.tmp" "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$template.tmp" "$WINESERVER" -w
    touch "$template.tmp/$TEMPLATE_MARK"
    mv "$template.tmp" "$template"
  fi
}

# A persistent wineserver and Wine's services for the prefix, all with their
# standard handles on /dev/null: they outlive the process that starts them
# and would otherwise hold CTest's output pipes open.
start_prefix() {
  local prefix=$1
  WINEPREFIX="$prefix" "$WINESERVER" -p </dev/null >/dev/null 2>&1
  WINEPREFIX="$prefix" "$WINE" wineboot </dev/null >/dev/null 2>&1
}

# Whether 32-bit programs run in a prefix made from this template: Wine
# fills its syswow64 folder only when they do (the kernel must run 32-bit
# code; tests/wine/wow64-check.sh says more).
runs_32bit_programs() {
  [ -f "$1/drive_c/windows/syswow64/kernel32.dll" ]
}

# In the i686 tests (SETUP_NO_32BIT_MARKER set): ends the test as skipped
# (77) when wow64-check.sh found that this machine cannot run 32-bit code.
skip_without_32bit_code() {
  if [ -n "${SETUP_NO_32BIT_MARKER:-}" ] && [ -f "$SETUP_NO_32BIT_MARKER" ]; then
    echo "Skipped: this machine cannot run 32-bit programs (see x86.wow64_check)."
    exit 77
  fi
}

stop_prefix() {
  local prefix=$1
  WINEPREFIX="$prefix" "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
}
