#!/usr/bin/env bash
# The main-window tests' skin images: tiny solid-colour PNGs (and one BMP
# for a menu bitmap item), so that every drawn pixel is known.
set -euo pipefail
out=$1
mkdir -p "$out"
png() { convert -size "$2" "xc:$3" -strip "PNG24:$out/$1.png"; }
png cap-left 20x60 '#FF0000'
convert -size 5x60 'xc:#00FF00' -size 5x60 'xc:#0000FF' +append -strip "PNG24:$out/cap-middle.png"
png cap-right 20x60 '#FFFF00'
png icon 8x8 '#FF00FF'
png item 16x12 '#00FFFF'
png item-hover 16x12 '#FF8000'
png button 12x10 '#808080'
png button-hover 12x10 '#404040'
png text-bg 4x12 '#102030'
png text-bg-hover 4x12 '#302010'
png logo 40x20 '#0080FF'
convert -size 16x16 'xc:#123456' "BMP3:$out/menu.bmp"
