#!/usr/bin/env bash
# The project's one entry point. Each command does all set-up first
# (packages, dependency builds, the Wine sandbox), so it works on a fresh
# machine:
#   ./qarno.sh run     build what the demo needs (not the tests); run the launcher under Wine
#   ./qarno.sh test    build the engine, launcher and tests; run the whole test suite
#   ./qarno.sh bench   build that and the benchmarks; run the benchmarks
#   ./qarno.sh fuzz    build as for test; fuzz the parsers of outside bytes (10^5 inputs per target)
#   ./qarno.sh build   set up and build only (no benchmarks)
# BUILD_DIR (default: build) names the build folder.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
jobs=$(nproc)

# configure_and_build [bench | --target <targets...>]: the benchmarks and
# the runtimes only they link (stock and control LuaJIT) are set up and
# built for "bench" only; with --target only those targets are built.
configure_and_build() {
  local deps bench=OFF
  if [ "${1:-}" = bench ]; then
    bench=ON
    deps=$(tools/setup.sh --bench | tail -1)
    shift
  else
    deps=$(tools/setup.sh | tail -1)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
        -DQARNO_DEPS="$deps" -DQARNO_BUILD_BENCH="$bench" >/dev/null
  cmake --build "$build" -j "$jobs" "$@"
}

cmd=${1:-}
case "$cmd" in
  build)
    configure_and_build ;;
  test)
    configure_and_build
    tools/with-display.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 ;;
  bench)
    configure_and_build bench
    tools/with-display.sh "$build/bench/run-bench.sh" ;;
  fuzz)
    configure_and_build
    cd "$build/tests/Fuzz"
    tools=$OLDPWD/tools
    "$tools/wine-run.sh" ./FuzzTests.exe --runs "${FUZZ_RUNS:-100000}" "${@:2}" ;;
  run)
    # The demo's programs, loader, tools and the stand-in page engine only.
    configure_and_build --target QarnoDemoSite
    # On the caller's display when there is one, else on a private Xvfb
    # (the demo then closes the launcher itself after its screenshot).
    if [ -n "${DISPLAY:-}" ]; then
      "$build/demo/run-demo.sh"
    else
      QARNO_DEMO_HEADLESS=1 tools/with-display.sh "$build/demo/run-demo.sh"
    fi ;;
  *)
    sed -n '2,10p' "$0"; exit 2 ;;
esac
