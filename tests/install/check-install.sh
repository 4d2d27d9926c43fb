#!/usr/bin/env bash
# Installs the engine from the build folder into a scratch prefix, builds
# an outside program against it with find_package(Qarno) and runs it.
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The exported link interface names targets, installed files and generator
# expressions only: a bare library name would be looked up by the linker
# wherever the consumer happens to build.
bare=$(sed -n 's/^ *INTERFACE_LINK_LIBRARIES "\(.*\)"$/\1/p' "$work/prefix/lib/cmake/Qarno/QarnoTargets.cmake" |
       tr ';' '\n' | sed 's/^\$<LINK_ONLY:\(.*\)>$/\1/' | grep -v -e '::' -e '^\${_IMPORT_PREFIX}/' -e '^\$<' || true)
if [ -n "$bare" ]; then
  echo "bare library names in the exported link interface:" $bare >&2
  exit 1
fi
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" -DQarno_DIR="$work/prefix/lib/cmake/Qarno" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$src/tools/wine-run.sh" "$work/consumer/consumer.exe"
echo "installed package builds and runs"
