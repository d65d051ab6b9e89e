#!/usr/bin/env bash
# Regenerates docs/directions.png with quorel-paint: one 736x135 picture with
# three 240x135 panels, 8 pixels of white between them -- vertical,
# horizontal and diagonal -- each painted by the library onto the previous
# result. QUOREL_PAINT names another build of the tool to use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${QUOREL_PAINT:-$root/quorel-paint}"
colours=(--from '#ff7a00' --to '#2040ff')
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$tool" fill --size 736x135 --rect 0,0,239,134 --direction vertical "${colours[@]}" --out "$work/1.png"
"$tool" fill --in "$work/1.png" --rect 248,0,487,134 --direction horizontal "${colours[@]}" --out "$work/2.png"
"$tool" fill --in "$work/2.png" --rect 496,0,735,134 --direction diagonal "${colours[@]}" --out "$root/docs/directions.png"
echo "wrote docs/directions.png ($(wc -c <"$root/docs/directions.png") bytes)"
