#!/usr/bin/env bash
# Template: bench/CMakeLists.txt writes it into build/bench with its paths.
# Runs the benchmark programs (Windows, under Wine) and their native peers
# on the same input, and prints each result as a ratio measured in this run
# (engine time / peer time: below 1 the engine is faster).
set -euo pipefail
here="@CMAKE_CURRENT_BINARY_DIR@"
wine_run="@QARNO_SOURCE_DIR@/tools/wine-run.sh"
cd "$here"
export QARNO_WINE_DIR="@CMAKE_BINARY_DIR@/wine"

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# --- MD5: 256 MiB of random bytes, engine digest against md5sum ---------
data=md5-input.bin
if [ ! -f "$data" ] || [ "$(stat -c %s "$data")" != 268435456 ]; then
  head -c 268435456 /dev/urandom >"$data"
fi
"$wine_run" ./MD5Bench.exe "$data" | tr -d '\r' >md5.out
cat "$data" >/dev/null  # the peer reads from the page cache too
best=""
for pass in 1 2 3; do
  t0=$(now); sum=$(md5sum "$data" | cut -d' ' -f1); t1=$(now)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
done
engine=$(value md5_engine_seconds md5.out)
if [ "$(value md5_standard md5.out)" != "$sum" ]; then
  echo "MD5: the engine's RFC 1321 digest differs from md5sum ($sum)" >&2
  exit 1
fi
printf 'MD5 256 MiB: engine %.3f s (%.0f MiB/s), md5sum %.3f s (%.0f MiB/s), ratio engine/md5sum %s\n' \
  "$engine" "$(awk -v s="$engine" 'BEGIN { print 256 / s }')" \
  "$best" "$(awk -v s="$best" 'BEGIN { print 256 / s }')" "$(ratio "$engine" "$best")"

# --- Compressed blocks: Decompress against bare uncompress / LzmaDecode --
"$wine_run" ./CompressionBench.exe | tr -d '\r' >compression.out
for coder in zlib lzma; do
  engine=$(value ${coder}_decompress_seconds compression.out)
  bare=$(value ${coder}_bare_seconds compression.out)
  peer=$([ $coder = zlib ] && echo "zlib uncompress" || echo "LzmaDecode")
  printf 'Decompress 16 MiB (%s block, %s bytes): %.4f s, %s %.4f s, ratio %s\n' \
    "$coder" "$(value ${coder}_block_bytes compression.out)" "$engine" "$peer" "$bare" "$(ratio "$engine" "$bare")"
done

# --- Hash: 100k inserts and finds against std::unordered_map -------------
"$wine_run" ./HashBench.exe | tr -d '\r' >hash.out
engine=$(value hash_engine_seconds hash.out)
peer=$(value hash_unordered_map_seconds hash.out)
printf 'Hash 100k inserts + finds: %.4f s, std::unordered_map %.4f s, ratio %s\n' \
  "$engine" "$peer" "$(ratio "$engine" "$peer")"

# --- Loader: 64 MiB from 127.0.0.1 through the loader host, against curl -
# The engine side downloads, passes the decompression check, takes the
# engine digest and writes the file; the peer is curl piped into md5sum on
# the same bytes from the same server in the same run.
if [ -x ./LoaderBench.exe ]; then
  rm -f loader.port loader.done
  "$wine_run" ./LoaderBench.exe download loader.port loader.done | tr -d '\r' >loader.out &
  bench_pid=$!
  for _ in $(seq 1 600); do [ -s loader.port ] && break; sleep 0.2; done
  if [ -s loader.port ]; then
    port=$(tr -d '\r\n ' <loader.port)
    best=""
    for pass in 1 2 3; do
      t0=$(now); curl -s "http://127.0.0.1:$port/loader.lod?pv=10003" | md5sum >/dev/null; t1=$(now)
      t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
      if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    touch loader.done
    wait "$bench_pid" || true
    engine=$(value loader_download_seconds loader.out)
    printf 'Loader 64 MiB download + digest + write: engine %.3f s, curl | md5sum %.3f s, ratio %s\n' \
      "$engine" "$best" "$(ratio "$engine" "$best")"
  else
    touch loader.done
    wait "$bench_pid" || true
    echo "Loader download benchmark did not start" >&2
  fi
  rm -f loader.port loader.done

  "$wine_run" ./LoaderBench.exe ticks QarnoNoopLoader.dll | tr -d '\r' >ticks.out || true
  ticks=$(value loader_ticks_per_second ticks.out)
  bare=$(value bare_passes_per_second ticks.out)
  if [ -n "$ticks" ] && [ -n "$bare" ]; then
    printf 'Loader ticks with a no-op loader: %s/s, bare PeekMessage loop %s/s, ratio ticks/bare %s\n' \
      "$ticks" "$bare" "$(ratio "$ticks" "$bare")"
  else
    echo "Loader tick benchmark failed" >&2
  fi
fi
