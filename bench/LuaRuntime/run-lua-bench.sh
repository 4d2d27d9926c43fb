#!/usr/bin/env bash
# Template: bench/LuaRuntime/CMakeLists.txt writes it into the build folder.
# Runs the project's runtime and the stock build of the same source one
# after the other in this run, and prints project / stock ratios (below 1
# the project's runtime is faster). Budget: at most 1.15 on each case.
# When the build has the padded control (stock source, tables in blocks as
# large as the project's), it runs in the same rounds and the last lines
# split each over-budget figure into what the larger blocks cost and what
# the project's code costs on top of them.
set -euo pipefail
here="@CMAKE_CURRENT_BINARY_DIR@"
wine_run="@QARNO_SOURCE_DIR@/tools/wine-run.sh"
cd "$here"
export QARNO_WINE_DIR="@CMAKE_BINARY_DIR@/wine"
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

programs=(stock:LuaRuntimeStockBench.exe project:LuaRuntimeBench.exe)
[ -x LuaRuntimePaddedBench.exe ] && programs+=(padded:LuaRuntimePaddedBench.exe)

# Alternating rounds (LUA_BENCH_ROUNDS, 5 by default), so that a slow
# moment of the machine hits every program alike; each case keeps its best
# time over all rounds, and each round its own best over its passes.
rounds=${LUA_BENCH_ROUNDS:-5}
for p in "${programs[@]}"; do : >"lua-${p%%:*}.all"; done
for round in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    "$wine_run" "./${p#*:}" | tr -d '\r' >>"lua-${p%%:*}.all"
  done
done
best() { awk '!($1 in m) || $2 < m[$1] { m[$1] = $2 } END { for (k in m) print k, m[k] }' "$1"; }
for p in "${programs[@]}"; do best "lua-${p%%:*}.all" >"lua-${p%%:*}.out"; done

line() {  # label, project key, stock key[, peer name]
  local p s peer=${4:-stock}
  p=$(value "$2" lua-project.out) s=$(value "$3" "lua-$peer.out")
  awk -v label="$1" -v p="$p" -v s="$s" -v peer="$peer" 'BEGIN {
    r = p / s
    printf "LuaJIT %s: project %.4f s, %s %.4f s, ratio %.3f%s\n", label, p, peer, s, r, (peer == "stock" && r > 1.15 ? "  OVER BUDGET (1.15)" : "")
  }'
}
echo "LuaJIT runtime: best of $rounds alternating rounds"
line "10^6 new tables" create_tables_seconds create_tables_seconds
line "3x10^6 reads two __index links away" index_hit_seconds index_hit_seconds
line "3x10^6 reads of an absent key through two __index links" index_miss_seconds index_miss_seconds
line "3x10^6 reads two base links away (stock: two __index links)" base_hit_seconds index_hit_seconds
line "3x10^6 reads of an absent key through two base links (stock: two __index links)" base_miss_seconds index_miss_seconds
line "full collection clearing 10^5 weak entries, hooked (stock: no hook)" weak_gc_hooked_seconds weak_gc_seconds
line "full collection clearing 10^5 weak entries, no hook" weak_gc_seconds weak_gc_seconds
awk -v b="$(value base_hit_seconds lua-project.out)" -v i="$(value index_hit_seconds lua-project.out)" \
  'BEGIN { printf "LuaJIT project runtime only: base links / __index links, reads two links away: ratio %.3f\n", b / i }'
if [ -f lua-padded.out ]; then
  awk -v p="$(value create_tables_seconds lua-padded.out)" -v s="$(value create_tables_seconds lua-stock.out)" \
    'BEGIN { printf "LuaJIT control: stock with the project'"'"'s table block size / stock, 10^6 new tables: ratio %.3f\n", p / s }'
  awk -v p="$(value weak_gc_seconds lua-padded.out)" -v s="$(value weak_gc_seconds lua-stock.out)" \
    'BEGIN { printf "LuaJIT control: stock with the project'"'"'s table block size / stock, weak collection: ratio %.3f\n", p / s }'
  line "10^6 new tables, against the same block size" create_tables_seconds create_tables_seconds padded
  line "weak collection, hooked, against the same block size (no hook)" weak_gc_hooked_seconds weak_gc_seconds padded
  line "weak collection, no hook, against the same block size" weak_gc_seconds weak_gc_seconds padded
fi
