#!/bin/sh
# quorel-paint built for Linux and for Windows paints the same BMP, byte for
# byte, from the same arguments. Arguments: the Linux tool, the Windows tool
# and the Wine loader that runs it.
set -u
linux_tool=$1 windows_tool=$2 wine=$3
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$(dirname "$windows_tool")/../wine}"

for args in "--size 97x61 --direction diagonal --from #ff7a00 --to #2040ff" \
            "--size 64x33 --direction vertical --from #000000 --to #ffffff --bits 32" \
            "--size 50x40 --direction horizontal --from #123456 --to #fedcba --rect 3,4,40,30"; do
  # shellcheck disable=SC2086
  "$linux_tool" fill $args --out "$work/linux.bmp" || fail "the Linux tool failed: $args"
  # shellcheck disable=SC2086
  (cd "$work" && "$wine" "$windows_tool" fill $args --out windows.bmp) || fail "the Windows tool failed: $args"
  cmp "$work/linux.bmp" "$work/windows.bmp" || fail "the pictures differ: $args"
  echo "same: $args"
done
echo ok
