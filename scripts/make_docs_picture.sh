#!/usr/bin/env bash
# Regenerates the docs' pictures with quorel-paint, into docs/ or FOLDER:
#   directions.png  one 736x135 picture with three 240x135 panels, 8 pixels of
#                   white between them -- vertical, horizontal and diagonal --
#                   each painted by the library onto the previous result;
#   dithering.png   a blend from (40, 40, 48) to (60, 56, 72) across 800
#                   columns, which has only 24 steps of blue: plain at the top,
#                   dithered below it, and under both a crop of each magnified
#                   four times with its contrast stretched (scripts/docs_picture.py).
# QUOREL_PAINT names another build of the tool to use.
#   scripts/make_docs_picture.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${QUOREL_PAINT:-$root/quorel-paint}"
out="${1:-$root/docs}"
mkdir -p "$out"
colours=(--from '#ff7a00' --to '#2040ff')
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$tool" fill --size 736x135 --rect 0,0,239,134 --direction vertical "${colours[@]}" --out "$work/1.png"
"$tool" fill --in "$work/1.png" --rect 248,0,487,134 --direction horizontal "${colours[@]}" --out "$work/2.png"
"$tool" fill --in "$work/2.png" --rect 496,0,735,134 --direction diagonal "${colours[@]}" --out "$out/directions.png"
echo "wrote $out/directions.png ($(wc -c <"$out/directions.png") bytes)"

# Two bands of 56 rows, 8 apart: the dithered one starts at row 64, where the
# matrix starts again, as it would in a picture of its own.
blend=(--direction horizontal --from '#282830' --to '#3c3848')
"$tool" fill --size 800x120 --rect 0,0,799,55 "${blend[@]}" --out "$work/plain.bmp"
"$tool" fill --in "$work/plain.bmp" --rect 0,64,799,119 "${blend[@]}" --dither --out "$work/bands.bmp"
python3 "$root/scripts/docs_picture.py" "$work/bands.bmp" "$out/dithering.png" 300 99 56 8
echo "wrote $out/dithering.png ($(wc -c <"$out/dithering.png") bytes)"
