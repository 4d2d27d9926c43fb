#!/usr/bin/env bash
# The local demo as `./qarno.sh run` runs it without a display of yours,
# checked from what it leaves: it ends with exit code 0 after its
# screenshot; its error log is empty; its trace log shows each step of the
# road in order (update check: no new build; the portal page; the game
# parameters; the loader's download, trust decision and load; the
# blacklist examined), says nothing that failed and nothing over and over;
# the portal was asked once for each of its answers.
#
#   check-demo-road.sh <build folder> <source folder> <output folder>
#
# The demo runs on a private display in <output folder>/run (its own start
# and data folders), so a demo of yours in the build folder is left alone.
set -euo pipefail
build=$1 src=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
run=$out/run
status=0
QARNO_DEMO_RUN=$run QARNO_DEMO_SECONDS=${QARNO_DEMO_SECONDS:-8} QARNO_DEMO_HEADLESS=1 \
  "$src/tools/with-display.sh" "$build/demo/run-demo.sh" >"$out/demo.out" 2>&1 || status=$?

faults=()
fault() { faults+=("$*"); }
[ "$status" = 0 ] || fault "the demo ended with exit code $status"
[ -f "$run/screenshot.png" ] || fault "no screenshot: the launcher did not stay up"

text() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//'; }
shopt -s nullglob
traces=("$run"/data/*"[Trace].log")
errors=("$run"/data/*"[Error].log")
[ ${#traces[@]} = 1 ] || fault "expected one trace log, found ${#traces[@]}"
[ ${#errors[@]} = 1 ] || fault "expected one error log, found ${#errors[@]}"
trace=$out/trace.txt
: >"$trace"
[ ${#traces[@]} = 1 ] && text "${traces[0]}" | sed -E 's/^[0-9]{4}\/[0-9]{2}\/[0-9]{2}-[0-9:]{8} //' >"$trace"
if [ ${#errors[@]} = 1 ] && [ -n "$(text "${errors[0]}" | tr -d '[:space:]')" ]; then
  fault "the error log is not empty:"$'\n'"$(text "${errors[0]}")"
fi

# The road, step by step, each after the one before.
steps=(
  'update check|^\[MC\] Local mc md5 ([0-9a-f]{32}), remote mc md5 \1$'
  'no new build|^\[MC\] No new build'
  'portal page|^\[MC\] Found game url, http://127\.0\.0\.1:[0-9]+/portal/$'
  'loader named by the game page|^\[MC\] Use remote loader: http://127\.0\.0\.1:[0-9]+/loader/demo\.lod, [0-9a-f]{32}$'
  'game parameters|^\[MC\] Game parameters of .*: 3 for the loader \(server, player, quality\)$'
  'download|^\[DL\] Download loader from http://127\.0\.0\.1:[0-9]+/loader/demo\.lod\?pv=10003 \(host 0\)$'
  'loader written|^\[DL\] Loader written to .*\\qarno3d\.lod$'
  'trust|^\[DL\] Loader .*\\qarno3d\.lod is trusted: signed by Qarno Games Ltd\.$'
  'load|^\[DL\] Loader .*\\qarno3d\.lod loaded$'
  'blacklist examined|^\[DL\] Blacklist examined: no record in 0 bytes, .*\\qarno3d\.lod not listed$'
)
after=0
for step in "${steps[@]}"; do
  name=${step%%|*} pattern=${step#*|}
  at=$(grep -nE -- "$pattern" "$trace" | head -1 | cut -d: -f1 || true)
  if [ -z "$at" ]; then
    fault "no trace line for the step '$name' (/$pattern/)"
  elif [ "$at" -le "$after" ]; then
    fault "the step '$name' (line $at) comes before the step ahead of it (line $after)"
  else
    after=$at
  fi
done

# Nothing failed, nothing said over and over.
bad=$(grep -niE 'fail|refused|error|NA <-> NA' "$trace" || true)
[ -z "$bad" ] || fault "failure lines in the trace log:"$'\n'"$bad"
flood=$(sort "$trace" | uniq -c | awk '$1 > 3' || true)
[ -z "$flood" ] || fault "lines said over and over:"$'\n'"$flood"

# The portal's answers, each asked for once.
for path in /mc/QarnoDemo.md5 /portal/ /game/s1/ '/loader/demo.lod?pv=10003' /dev/bl; do
  n=$(grep -cF "\"GET $path HTTP/1.1\" 200" "$run/portal.log" || true)
  [ "$n" = 1 ] || fault "the portal answered $path $n times (200), not once"
done

if [ ${#faults[@]} -gt 0 ]; then
  printf 'FAULT: %s\n' "${faults[@]}"
  echo "--- demo output ($out/demo.out)"; cat "$out/demo.out"
  echo "--- trace log"; cat "$trace"
  exit 1
fi
echo "The demo's road, clean:"
cat "$trace"
