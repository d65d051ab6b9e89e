#!/bin/sh
# quorel-paint built for each target paints the same BMP, byte for byte, from
# the same arguments. Each argument is the command that runs one target's
# tool (its emulator or Wine first, where it needs one); the first is the
# reference the others are compared with.
set -u
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all

for args in "--size 97x61 --direction diagonal --from #ff7a00 --to #2040ff" \
            "--size 64x33 --direction vertical --from #000000 --to #ffffff --bits 32" \
            "--size 50x40 --direction horizontal --from #123456 --to #fedcba --rect 3,4,40,30" \
            "--size 45x29 --direction diagonal --from #282830 --to #3c3848 --rect 3,5,41,26 --dither"; do
  n=0
  for tool in "$@"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    (cd "$work" && $tool fill $args --out "$n.bmp") || fail "$tool failed: $args"
    [ $n -eq 1 ] || cmp "$work/1.bmp" "$work/$n.bmp" || fail "$tool paints another picture: $args"
  done
  echo "same on $n targets: $args"
done
echo ok
