#!/usr/bin/env bash
# The program tests' own Wine prefix, made ready once (wine-run.sh) and
# given the stand-in page engine as its WebBrowser class:
#   prepare-prefix.sh <source folder> <prefix folder> <QarnoPageEngine.dll>
set -euo pipefail
src=$1 dir=$2 dll=$3
export QARNO_WINE_DIR=$dir
"$src/tools/wine-run.sh" reg query 'HKCU\Software' >/dev/null 2>&1 || true
HOME=$dir/home WINEARCH=win32 bash "$src/tests/PageEngine/register-page-engine.sh" "$dir/prefix" "$dll"
