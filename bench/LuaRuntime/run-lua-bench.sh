#!/usr/bin/env bash
# Template: bench/LuaRuntime/CMakeLists.txt writes it into the build folder.
# Runs the project's runtime and the stock build of the same source one
# after the other in this run, and prints project / stock ratios (below 1
# the project's runtime is faster). Budget: at most 1.15 on each case.
set -euo pipefail
here="@CMAKE_CURRENT_BINARY_DIR@"
wine_run="@QARNO_SOURCE_DIR@/tools/wine-run.sh"
cd "$here"
export QARNO_WINE_DIR="@CMAKE_BINARY_DIR@/wine"
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# Alternating rounds (LUA_BENCH_ROUNDS, 5 by default), so that a slow
# moment of the machine hits both programs alike; each case keeps its best
# time over all rounds, and each round's own best over its passes.
rounds=${LUA_BENCH_ROUNDS:-5}
: >lua-stock.all
: >lua-project.all
for round in $(seq "$rounds"); do
  "$wine_run" ./LuaRuntimeStockBench.exe | tr -d '\r' >>lua-stock.all
  "$wine_run" ./LuaRuntimeBench.exe | tr -d '\r' >>lua-project.all
done
best() { awk '!($1 in m) || $2 < m[$1] { m[$1] = $2 } END { for (k in m) print k, m[k] }' "$1"; }
best lua-stock.all >lua-stock.out
best lua-project.all >lua-project.out

line() {  # label, project key, stock key
  local p s
  p=$(value "$2" lua-project.out) s=$(value "$3" lua-stock.out)
  awk -v label="$1" -v p="$p" -v s="$s" 'BEGIN {
    r = p / s
    printf "LuaJIT %s: project %.4f s, stock %.4f s, ratio %.3f%s\n", label, p, s, r, (r > 1.15 ? "  OVER BUDGET (1.15)" : "")
  }'
}
line "10^6 new tables" create_tables_seconds create_tables_seconds
line "3x10^6 reads two __index links away" index_hit_seconds index_hit_seconds
line "3x10^6 reads of an absent key through two __index links" index_miss_seconds index_miss_seconds
line "3x10^6 reads two base links away (stock: two __index links)" base_hit_seconds index_hit_seconds
line "3x10^6 reads of an absent key through two base links (stock: two __index links)" base_miss_seconds index_miss_seconds
line "full collection clearing 10^5 weak entries, hooked (stock: no hook)" weak_gc_hooked_seconds weak_gc_seconds
line "full collection clearing 10^5 weak entries, no hook" weak_gc_seconds weak_gc_seconds
awk -v b="$(value base_hit_seconds lua-project.out)" -v i="$(value index_hit_seconds lua-project.out)" \
  'BEGIN { printf "LuaJIT project runtime only: base links / __index links, reads two links away: ratio %.3f\n", b / i }'
