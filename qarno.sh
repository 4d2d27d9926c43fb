#!/usr/bin/env bash
# The project's one entry point. Each command does all set-up first
# (packages, dependency builds, the Wine sandbox), so it works on a fresh
# machine:
#   ./qarno.sh run     build everything and run the launcher under Wine
#   ./qarno.sh test    build everything and run the whole test suite
#   ./qarno.sh bench   build and run the benchmarks
#   ./qarno.sh fuzz    build and fuzz the parsers of outside bytes (10^5 inputs per target)
#   ./qarno.sh build   set up and build only
# BUILD_DIR (default: build) names the build folder.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
jobs=$(nproc)

configure_and_build() {
  local deps
  deps=$(tools/setup.sh | tail -1)
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
        -DQARNO_DEPS="$deps" >/dev/null
  cmake --build "$build" -j "$jobs"
}

cmd=${1:-}
case "$cmd" in
  build)
    configure_and_build ;;
  test)
    configure_and_build
    tools/with-display.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 ;;
  bench)
    configure_and_build
    tools/with-display.sh "$build/bench/run-bench.sh" ;;
  fuzz)
    configure_and_build
    cd "$build/tests/Fuzz"
    tools=$OLDPWD/tools
    "$tools/wine-run.sh" ./FuzzTests.exe --runs "${FUZZ_RUNS:-100000}" "${@:2}" ;;
  run)
    configure_and_build
    if [ -x "$build/Launcher/run-launcher.sh" ]; then
      tools/with-display.sh "$build/Launcher/run-launcher.sh"
    else
      echo "Built the engine libraries, the launcher library and the tests in $build; the launcher program (entry point, windows, pages) is not part of the tree yet."
    fi ;;
  *)
    sed -n '2,11p' "$0"; exit 2 ;;
esac
