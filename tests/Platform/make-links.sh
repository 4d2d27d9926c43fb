#!/usr/bin/env bash
# ctest fixture: a folder with Unix symbolic links for the reparse-point
# test (Wine shows them as directory reparse points):
#   precious/keep.txt, tree/sub/gone.txt, tree/sub/link -> precious,
#   direct -> precious
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir/precious" "$dir/tree/sub"
printf 'keep me' >"$dir/precious/keep.txt"
printf 'x' >"$dir/tree/sub/gone.txt"
ln -s "$dir/precious" "$dir/tree/sub/link"
ln -s "$dir/precious" "$dir/direct"
