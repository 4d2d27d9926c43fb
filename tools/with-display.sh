#!/usr/bin/env bash
# Runs a command with a private X display (Xvfb, plus xcompmgr so that
# layered-window alpha is composited) and stops both afterwards.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
# Xvfb picks a free display number itself and writes it to the fd.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r n <"$fifo"
rm -f "$fifo"
cleanup() {
  [ -n "${comp:-}" ] && kill "$comp" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$n"
xcompmgr -d ":$n" >/dev/null 2>&1 &
comp=$!
"$@"
