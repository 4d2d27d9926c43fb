#!/usr/bin/env bash
# Makes the stand-in page engine the WebBrowser class of one Wine prefix
# (HKLM: Wine does not merge HKCU classes), or takes it out again:
#   register-page-engine.sh PREFIX path/to/QarnoPageEngine.dll
#   register-page-engine.sh PREFIX --remove
# Every program started in that prefix then embeds the stand-in; use a
# throwaway or demo prefix, never the one whose own control is tested.
set -euo pipefail
prefix=${1:?prefix}
target=${2:?dll or --remove}
key='HKLM\Software\Classes\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}\InprocServer32'
export WINEPREFIX=$prefix WINEDEBUG=-all
if [ "$target" = --remove ]; then
  # Wine's own server registers the class again.
  wine regsvr32 /s ieframe.dll >/dev/null 2>&1
else
  [ -f "$target" ] || { echo "no such file: $target" >&2; exit 2; }
  path=$(winepath -w "$(cd "$(dirname "$target")" && pwd)/$(basename "$target")")
  wine reg add "$key" /ve /d "$path" /f >/dev/null
  wine reg add "$key" /v ThreadingModel /d Apartment /f >/dev/null
fi
wineserver -w
