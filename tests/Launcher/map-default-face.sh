#!/usr/bin/env bash
# Maps the frame-window widgets' default face "黑体" to an installed font
# in the test prefix (a font substitute, read when a program starts), so
# that the tests can tell the default face is the one asked for.
# The output goes to /dev/null: Wine's helper processes, which may start
# with this one and outlive it, must not hold ctest's pipe open.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/../../tools/wine-run.sh" reg add \
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v '黑体' /d 'DejaVu Sans Mono' /f >/dev/null 2>&1
