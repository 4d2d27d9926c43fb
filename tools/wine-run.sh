#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own sandbox:
#   prefix  $QARNO_WINE_DIR/prefix   (default: <cwd's build>/wine)
#   HOME    $QARNO_WINE_DIR/home     (a fresh prefix links Desktop etc. to $HOME)
# with Wine's debug output off, no Gecko/Mono install prompts, no crash
# debugger, a pinned locale, and the fonts of a Chinese Windows
# (wine-fonts.sh). Used as CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs
# every test executable through it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=${QARNO_WINE_DIR:-}
if [ -z "$dir" ]; then
  # The build folder: the nearest parent of the program (else of the
  # current folder) that holds CMakeCache.txt.
  for start in "$(cd "$(dirname "${1:-.}")" 2>/dev/null && pwd)" "$PWD"; do
    d=$start
    while [ -n "$d" ] && [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    if [ -f "$d/CMakeCache.txt" ]; then dir="$d/wine"; break; fi
  done
  [ -n "$dir" ] || { echo "wine-run: no build folder above ${1:-} or $PWD; set QARNO_WINE_DIR" >&2; exit 2; }
fi
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
mkdir -p "$dir/home"
export WINEPREFIX="$dir/prefix" HOME="$dir/home" WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=;mshtml="
export LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=UTC
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

if [ ! -f "$WINEPREFIX/.qarno-ready" ]; then
  exec 9>"$dir/.init.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.qarno-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Replace the prefix's links into $HOME with real folders.
    for l in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$l" ]; then rm -f "$l"; mkdir -p "$l"; fi
    done
    # Never let a crash open the debugger dialog.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f >/dev/null 2>&1 || true
    # No window manager runs under Xvfb: let Wine manage its windows itself
    # (otherwise every destroyed top-level window waits 2 s for one).
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.qarno-ready"
  fi
  flock -u 9
fi
# The fonts, in new and older prefixes alike: the marker is named after
# the digest of the font set-up, so a changed set-up is applied again.
fonts_mark="$WINEPREFIX/.qarno-fonts-$(sha1sum <"$here/wine-fonts.sh" | cut -c1-12)"
if [ ! -f "$fonts_mark" ]; then
  exec 9>"$dir/.init.lock"
  flock 9
  if [ ! -f "$fonts_mark" ]; then
    . "$here/wine-fonts.sh"
    qarno_map_fonts || { echo "wine-run: the prefix's fonts could not be set" >&2; exit 2; }
    rm -f "$WINEPREFIX"/.qarno-fonts-*
    touch "$fonts_mark"
  fi
  flock -u 9
fi
# The prefix's wineserver outlives the program that starts it; started by a
# test program it would inherit that program's output pipe, and ctest would
# wait for the test until every other program of the prefix has ended.
# Start it detached from our output first (it exits at once when one runs).
wineserver </dev/null >/dev/null 2>&1 || true
exec wine "$@"
