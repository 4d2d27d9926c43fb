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
# Best of three passes of curl piped into md5sum over one address, in seconds.
curl_md5_best() {
  local best="" t0 t1 t
  for _ in 1 2 3; do
    t0=$(now); curl -s "$1" | md5sum >/dev/null; t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
# engine_against_curl <out> <path> <key> <label> <program> [arguments]: runs
# the program with "<port file> <done file>" appended, which does its own
# timed work (<key> in <out>) and then serves the same bytes until the done
# file appears; curl | md5sum fetches <path> from it meanwhile.
engine_against_curl() {
  local out=$1 path=$2 key=$3 label=$4 pid port best engine
  shift 4
  rm -f bench.port bench.done
  "$wine_run" "$@" bench.port bench.done | tr -d '\r' >"$out" &
  pid=$!
  for _ in $(seq 1 900); do [ -s bench.port ] && break; sleep 0.2; done
  if [ -s bench.port ]; then
    port=$(tr -d '\r\n ' <bench.port)
    best=$(curl_md5_best "http://127.0.0.1:$port$path")
    touch bench.done
    wait "$pid" || true
    engine=$(value "$key" "$out")
    printf '%s: engine %.3f s, curl | md5sum %.3f s, ratio %s\n' "$label" "$engine" "$best" "$(ratio "$engine" "$best")"
  else
    touch bench.done
    wait "$pid" || true
    echo "$label: the benchmark did not start" >&2
  fi
  rm -f bench.port bench.done
}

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

# --- HTTP: 200 MiB from a loopback server, WebSession against curl -------
# One server (the test double, in its own Wine process) serves both the
# host's curl and the engine's client, one after the other.
size=209715200
rm -f web.port web.port.stop
"$wine_run" ./WebBench.exe serve "$size" web.port >web-serve.out 2>&1 &
server=$!
for _ in $(seq 1 600); do [ -s web.port ] && break; sleep 0.1; done
port=$(tr -d '\r\n ' <web.port)
url="http://127.0.0.1:$port/bench.bin"
# Best of three passes each; the memory figures are those of the best pass.
curl_s=""
for pass in 1 2 3; do
  t=$(/usr/bin/time -f "%M" -o curl.time.$pass curl -s -o /dev/null -w '%{time_total}' "$url")
  if [ -z "$curl_s" ] || awk -v a="$t" -v b="$curl_s" 'BEGIN { exit !(a < b) }'; then
    curl_s=$t; curl_kib=$(tail -1 curl.time.$pass)
  fi
done
for mode in callback buffer; do
  for pass in 1 2 3; do
    /usr/bin/time -f "%M" -o web-$mode.time.$pass "$wine_run" ./WebBench.exe fetch "$url" "$size" $mode |
      tr -d '\r' >web-$mode.out.$pass
    if [ "$(value web_ok web-$mode.out.$pass)" != 1 ]; then
      echo "WebSession ($mode): the download was incomplete or wrong" >&2
      cat web-$mode.out.$pass >&2
      touch web.port.stop
      exit 1
    fi
    t=$(value web_seconds web-$mode.out.$pass)
    if [ ! -f web-$mode.out ] || [ "$pass" = 1 ] ||
       awk -v a="$t" -v b="$(value web_seconds web-$mode.out)" 'BEGIN { exit !(a < b) }'; then
      cp web-$mode.out.$pass web-$mode.out; cp web-$mode.time.$pass web-$mode.time
    fi
  done
done
touch web.port.stop
wait "$server" || true
for mode in callback buffer; do
  out=web-$mode.out
  s=$(value web_seconds $out)
  printf 'HTTP 200 MiB (%s target): WebSession %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s), throughput ratio WebSession/curl %s\n' \
    "$mode" "$s" "$(awk -v s="$s" 'BEGIN { print 200 / s }')" "$curl_s" "$(awk -v s="$curl_s" 'BEGIN { print 200 / s }')" \
    "$(ratio "$curl_s" "$s")"
  printf '  peak memory: WebSession process %s MiB working set / %s MiB private (host RSS with Wine %s MiB), curl RSS %s MiB\n' \
    "$(awk -v b="$(value web_peak_working_set_bytes $out)" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(awk -v b="$(value web_peak_private_bytes $out)" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(awk -v k="$(tail -1 web-$mode.time)" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$curl_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
done

# --- File digest: GetFileMD5 of a 512 MiB file against md5sum ------------
data=file-md5-input.bin
if [ ! -f "$data" ] || [ "$(stat -c %s "$data")" != 536870912 ]; then
  head -c 536870912 /dev/urandom >"$data"
fi
cat "$data" >/dev/null
"$wine_run" ./FileMD5Bench.exe "$data" | tr -d '\r' >file-md5.out
best=""
for pass in 1 2 3; do
  t0=$(now); md5sum "$data" >/dev/null; t1=$(now)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
done
engine=$(value file_md5_seconds file-md5.out)
printf 'GetFileMD5 512 MiB: engine %.3f s (%.0f MiB/s), md5sum %.3f s (%.0f MiB/s), ratio engine/md5sum %s\n' \
  "$engine" "$(awk -v s="$engine" 'BEGIN { print 512 / s }')" \
  "$best" "$(awk -v s="$best" 'BEGIN { print 512 / s }')" "$(ratio "$engine" "$best")"

# --- Storage: 2,000 resources of 4-256 KiB in one hash pack against -----
# 2,000 plain files and one plain file with a seek table; 100,000 name
# lookups through the resource manager against std::unordered_map.
"$wine_run" ./StorageBench.exe storage-work | tr -d '\r' >storage.out
mib=$(awk -v b="$(value storage_bytes storage.out)" 'BEGIN { print b / 1048576 }')
for op in write read; do
  pack=$(value pack_${op}_seconds storage.out)
  files=$(value files_${op}_seconds storage.out)
  one=$(value one_${op}_seconds storage.out)
  printf 'Storage %s 2000 resources (%.0f MiB): hash pack %.3f s (%.0f MiB/s), 2000 files %.3f s (%.0f MiB/s), one file + seek table %.3f s (%.0f MiB/s); ratio pack/files %s, pack/one file %s\n' \
    "$op" "$mib" "$pack" "$(awk -v m="$mib" -v s="$pack" 'BEGIN { print m / s }')" \
    "$files" "$(awk -v m="$mib" -v s="$files" 'BEGIN { print m / s }')" \
    "$one" "$(awk -v m="$mib" -v s="$one" 'BEGIN { print m / s }')" \
    "$(ratio "$pack" "$files")" "$(ratio "$pack" "$one")"
done
engine=$(value manager_lookup_seconds storage.out)
peer=$(value map_lookup_seconds storage.out)
printf 'Storage 100k name lookups: resource manager %.4f s, std::unordered_map %.4f s, ratio %s\n' \
  "$engine" "$peer" "$(ratio "$engine" "$peer")"

# --- Resource downloader: a 256 MiB data file of 4,096 resources from ------
# 127.0.0.1 through 1 and 4 web downloaders (digests checked, resources
# written through the manager), against one plain libcurl transfer of the
# same file from a Windows program (same server, same Wine socket cost) and
# against the same bytes as plain libcurl 64 KiB range requests; the copy
# downloader against a plain sequential read of a local copy.
size=268435456
rm -f download.port download.port.stop
"$wine_run" ./DownloadBench.exe serve "$size" download.port >download-serve.out 2>&1 &
server=$!
for _ in $(seq 1 600); do [ -s download.port ] && break; sleep 0.1; done
port=$(tr -d '\r\n ' <download.port)
url="http://127.0.0.1:$port/data.zod"
best_of() {  # best_of <key> <out> <command...>: the fastest of three passes into <out>
  local key=$1 out=$2; shift 2
  for pass in 1 2 3; do
    "$@" | tr -d '\r' >"$out.$pass"
    if [ ! -f "$out" ] || [ "$pass" = 1 ] ||
       awk -v a="$(value "$key" "$out.$pass")" -v b="$(value "$key" "$out")" 'BEGIN { exit !(a < b) }'; then
      cp "$out.$pass" "$out"
    fi
  done
}
best_of curl_seconds download-curl.out "$wine_run" ./DownloadBench.exe curl "$url" "$size"
best_of ranges_seconds download-ranges.out "$wine_run" ./DownloadBench.exe curl-ranges "$url" "$size"
for n in 1 4; do
  best_of fetch_seconds download-fetch$n.out "$wine_run" ./DownloadBench.exe fetch "$url" "$size" $n
done
touch download.port.stop
wait "$server" || true
curl_s=$(value curl_seconds download-curl.out)
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
for n in 1 4; do
  out=download-fetch$n.out
  if [ "$(value fetch_ok $out)" != 1 ] || [ "$(value curl_ok download-curl.out)" != 1 ]; then
    echo "Resource downloader ($n web downloaders): the transfer did not complete" >&2
    continue
  fi
  s=$(value fetch_seconds $out)
  printf 'Downloader 256 MiB, 4096 resources, %d web downloader(s): %.3f s (%.0f MiB/s), plain libcurl %.3f s (%.0f MiB/s), throughput ratio downloader/libcurl %s; peak working set %s MiB, libcurl %s MiB\n' \
    "$n" "$s" "$(awk -v s="$s" 'BEGIN { print 256 / s }')" "$curl_s" "$(awk -v s="$curl_s" 'BEGIN { print 256 / s }')" \
    "$(ratio "$curl_s" "$s")" "$(mib "$(value fetch_peak_working_set_bytes $out)")" \
    "$(mib "$(value curl_peak_working_set_bytes download-curl.out)")"
  ranges_s=$(value ranges_seconds download-ranges.out)
  printf '  the same bytes as 4096 plain libcurl 64 KiB range requests in a row: %.3f s (%.0f MiB/s), throughput ratio downloader/range requests %s\n' \
    "$ranges_s" "$(awk -v s="$ranges_s" 'BEGIN { print 256 / s }')" "$(ratio "$ranges_s" "$s")"
done
# --- Resource downloader against nginx: the same 256 MiB as 4,096 64 KiB ---
# ranges from Debian's nginx on 127.0.0.1 (its own config in a folder of
# its own, started and stopped by its pid through the nginx fixture),
# through 1 and 4 web downloaders against plain libcurl range requests on 1
# and 4 threads in the same program; requests per connection from nginx's
# access log.
fixture="$here/nginx-fixture"
if python3 "@QARNO_SOURCE_DIR@/tests/Support/nginx-fixture.py" start "$fixture" --watch $$ >/dev/null; then
  QARNO_NGINX_FIXTURE="$fixture" "$wine_run" ./DownloadBench.exe nginx "$size" 3 | tr -d '\r' >download-nginx.out || true
  python3 "@QARNO_SOURCE_DIR@/tests/Support/nginx-fixture.py" stop "$fixture" >/dev/null ||
    echo "nginx fixture: a process was left running" >&2
  ok=1
  for k in curl1 curl4 curlblock1 curlblock4 fetch1 fetch4; do [ "$(value nginx_${k}_ok download-nginx.out)" = 1 ] || ok=0; done
  if [ "$ok" = 1 ]; then
    n() { value "nginx_$1_seconds" download-nginx.out; }
    rpc() { value "nginx_$1_requests_per_connection" download-nginx.out; }
    for t in 1 4; do
      printf 'Downloader from nginx, 256 MiB as 4096 64 KiB ranges, %d web downloader(s): %.3f s (%.0f MiB/s), plain libcurl on %d thread(s) %.3f s (%.0f MiB/s), ratio downloader/libcurl %s (target <= 1.3); requests per connection %s, libcurl %s\n' \
        "$t" "$(n fetch$t)" "$(awk -v s="$(n fetch$t)" 'BEGIN { print 256 / s }')" "$t" "$(n curl$t)" \
        "$(awk -v s="$(n curl$t)" 'BEGIN { print 256 / s }')" "$(ratio "$(n fetch$t)" "$(n curl$t)")" \
        "$(rpc fetch$t)" "$(rpc curl$t)"
    done
    printf '  4 web downloaders / 1 web downloader: ratio %s (target <= 0.4); plain libcurl 4 threads / 1 thread: %s\n' \
      "$(ratio "$(n fetch4)" "$(n fetch1)")" "$(ratio "$(n curl4)" "$(n curl1)")"
    printf '  plain libcurl with the web session'"'"'s %s-byte receive block: 1 thread %.3f s (downloader/it %s), 4 threads %.3f s (downloaders/it %s)\n' \
      "$(value nginx_block_bytes download-nginx.out)" "$(n curlblock1)" "$(ratio "$(n fetch1)" "$(n curlblock1)")" \
      "$(n curlblock4)" "$(ratio "$(n fetch4)" "$(n curlblock4)")"
  else
    echo "Downloader from nginx: a transfer did not complete" >&2
    cat download-nginx.out >&2
  fi
else
  echo "Downloader from nginx: the nginx fixture did not start" >&2
fi

best_of copy_seconds download-copy.out "$wine_run" ./DownloadBench.exe copy download-input.zod "$size"
if [ "$(value copy_ok download-copy.out)" = 1 ]; then
  s=$(value copy_seconds download-copy.out)
  r=$(value read_seconds download-copy.out)
  printf 'Copy downloader 256 MiB, 4096 resources: %.3f s (%.0f MiB/s), plain sequential read %.3f s (%.0f MiB/s), throughput ratio copy/read %s; peak working set %s MiB\n' \
    "$s" "$(awk -v s="$s" 'BEGIN { print 256 / s }')" "$r" "$(awk -v s="$r" 'BEGIN { print 256 / s }')" \
    "$(ratio "$r" "$s")" "$(mib "$(value copy_peak_working_set_bytes download-copy.out)")"
else
  echo "Copy downloader: the copy did not complete" >&2
fi

# --- Script diagnostics: profile and allocation report against a plain run
"$wine_run" ./ScriptProfileBench.exe | tr -d '\r' >script-profile.out
plain=$(value profile_off_seconds script-profile.out)
for kind in profile_on alloc_report; do
  s=$(value ${kind}_seconds script-profile.out)
  printf 'Script workload with %s: %.4f s, plain run %.4f s, ratio %s\n' \
    "${kind/_/ }" "$s" "$plain" "$(ratio "$s" "$plain")"
done

# --- Loader: 64 MiB from 127.0.0.1 through the loader host, against curl -
# The engine side downloads, passes the decompression check, takes the
# engine digest and writes the file; the peer is curl piped into md5sum on
# the same bytes from the same server in the same run.
if [ -x ./LoaderBench.exe ]; then
  engine_against_curl loader.out /loader.lod?pv=10003 loader_download_seconds \
    'Loader 64 MiB download + digest + write' ./LoaderBench.exe download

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

# --- New build: 64 MiB through the side download, decoding, the engine ---
# digest and the trust decision, against curl piped into md5sum on the same
# (served) bytes from the same server in the same run.
engine_against_curl new-build.out /mc.exe new_build_seconds \
  'New build 64 MiB download + decode + digest + trust' ./NewBuildBench.exe

# --- Main window: non-client paint of a 1200 x 900 window with 12 caption
# items against a plain GDI BitBlt of a band of the same size (same run).
if [ -x ./MainWindowBench.exe ]; then
  "$wine_run" ./MainWindowBench.exe | tr -d '\r' >mainwindow.out || true
  paint=$(value mainwindow_ncpaint_ms mainwindow.out)
  blit=$(value mainwindow_bitblt_ms mainwindow.out)
  if [ -n "$paint" ] && [ -n "$blit" ]; then
    printf 'Main window non-client paint, 1200 x 900, %s caption items: %.3f ms per paint, plain BitBlt of the band %.3f ms, ratio %s\n' \
      "$(value mainwindow_items mainwindow.out)" "$paint" "$blit" "$(ratio "$paint" "$blit")"
  else
    echo "Main window paint benchmark failed" >&2
  fi
fi

# --- Controller: from a page delivering its parameters to the loader's ----
# first frame through the stages, against the loader road alone; game ticks
# inside the game stage against the loader host's own loop (same run each).
if [ -x ./ControllerBench.exe ]; then
  "$wine_run" ./ControllerBench.exe road QarnoNoopLoader.dll | tr -d '\r' >controller-road.out || true
  page=$(value road_page_seconds controller-road.out)
  alone=$(value road_alone_seconds controller-road.out)
  if [ -n "$page" ] && [ -n "$alone" ]; then
    printf 'Page to first frame through the stages: %.1f ms, loader road alone %.1f ms, ratio %s\n' \
      "$(awk -v s="$page" 'BEGIN { print s * 1000 }')" "$(awk -v s="$alone" 'BEGIN { print s * 1000 }')" \
      "$(ratio "$page" "$alone")"
  else
    echo "Controller road benchmark failed" >&2
  fi
  "$wine_run" ./ControllerBench.exe ticks QarnoNoopLoader.dll | tr -d '\r' >controller-ticks.out || true
  stage=$(value stage_ticks_per_second controller-ticks.out)
  host=$(value host_ticks_per_second controller-ticks.out)
  if [ -n "$stage" ] && [ -n "$host" ]; then
    printf 'Game ticks in the game stage: %s/s, loader host loop %s/s, ratio stage/host %s\n' \
      "$stage" "$host" "$(ratio "$stage" "$host")"
  else
    echo "Controller tick benchmark failed" >&2
  fi
fi

# --- Page parameters: ReadParams over 1000 params in 5 frames, against a --
# plain string scan of the same HTML (same program, same run).
"$wine_run" ./PageParamsBench.exe | tr -d '\r' >page-params.out || true
host=$(value page_params_host_seconds page-params.out)
scan=$(value page_params_scan_seconds page-params.out)
if [ -n "$host" ] && [ -n "$scan" ] && [ "$(value page_params_same page-params.out)" = 1 ]; then
  printf 'Page params, 1000 in 5 frames: ReadParams %.3f ms, string scan %.3f ms, ratio ReadParams/scan %s\n' \
    "$(awk -v s="$host" 'BEGIN { print s * 1000 }')" "$(awk -v s="$scan" 'BEGIN { print s * 1000 }')" \
    "$(ratio "$host" "$scan")"
else
  echo "Page parameter benchmark failed" >&2
fi

# --- LuaJIT: the project's runtime against the stock build ---------------
if [ -x LuaRuntime/run-lua-bench.sh ]; then
  LuaRuntime/run-lua-bench.sh
fi

# --- Script calls: 10^6 calls through the call thunks against bare -------
# lua_CFunctions doing the same conversions (same binary, same run), with
# heap allocations per call (operator new and the process heap).
"$wine_run" ./ScriptBench.exe | tr -d '\r' >script.out
for c in move settext name property; do
  case $c in
    move) label="void(int, int) method" ;;
    settext) label="void(StringPtr) method, 20 characters" ;;
    name) label="String getter method" ;;
    property) label="property read" ;;
  esac
  engine=$(value script_${c}_seconds script.out)
  bare=$(value script_${c}_bare_seconds script.out)
  printf 'Script %s x10^6: thunk %.4f s, bare lua_CFunction %.4f s, ratio %s; heap allocations per call: thunk %s, bare %s\n' \
    "$label" "$engine" "$bare" "$(ratio "$engine" "$bare")" \
    "$(value script_${c}_allocs_per_call script.out)" "$(value script_${c}_bare_allocs_per_call script.out)"
done

# --- Launcher script: 500 `_launcher` calls against bare lua_CFunctions ---
# making the same settings-singleton writes (same binary, same run).
"$wine_run" ./LauncherScriptBench.exe LauncherCalls.lua | tr -d '\r' >launcher-script.out
if [ "$(value launcher_same_settings launcher-script.out)" != 1 ]; then
  echo "Launcher script benchmark: the two sides left different settings" >&2
  exit 1
fi
engine=$(value launcher_call_ns launcher-script.out)
bare=$(value launcher_bare_call_ns launcher-script.out)
printf 'Launcher script, %s mixed _launcher calls per run: %.1f ns per call, bare lua_CFunction %.1f ns, ratio %s\n' \
  "$(value launcher_calls_per_run launcher-script.out)" "$engine" "$bare" "$(ratio "$engine" "$bare")"

# --- Start-up: the launcher to its first shown window (the splash) against
# a minimal Win32 program that shows one window -------------------------
# Wine's drive Z: is the root of the file system.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
tests="@CMAKE_BINARY_DIR@/tests/Launcher/Program"
"$wine_run" ./StartupBench.exe "$(winpath "$here/QarnoStartup.exe")" "$(winpath "$here/startup")" \
  "$(winpath "$here/MinimalWindow.exe")" "$(winpath "$tests/QarnoLocal.exe")" "$(winpath "$here/game")" \
  "$(winpath "$tests/ProgramRoot.der")" | tr -d '\r' >startup.out
launcher_ms=$(value startup_launcher_ms startup.out)
minimal_ms=$(value startup_minimal_ms startup.out)
if awk -v a="$launcher_ms" 'BEGIN { exit !(a > 0) }'; then
  printf 'Start-up to the first shown window: launcher %s ms, minimal Win32 program %s ms, ratio launcher/minimal %s\n' \
    "$launcher_ms" "$minimal_ms" "$(value startup_ratio startup.out)"
else
  echo "Start-up: the launcher showed no window (minimal program $minimal_ms ms)" >&2
fi
if awk -v a="$(value memory_launcher_kib startup.out)" 'BEGIN { exit !(a > 0) }'; then
  printf 'Peak memory idling in the game stage: launcher %s KiB, minimal Win32 program %s KiB, ratio %s\n' \
    "$(value memory_launcher_kib startup.out)" "$(value memory_minimal_kib startup.out)" \
    "$(value memory_ratio startup.out)"
else
  echo "Memory: the launcher did not stay in the game stage" >&2
fi
