#!/usr/bin/env bash
# Builds and runs every test on every target:
#   debug        linux-x64, the whole suite
#   asan-ubsan   linux-x64 with AddressSanitizer and UBSan
#   linux-x86    32-bit Linux under qemu-i386: the 32-bit record layouts for real, and the
#                fill's plain path (no SSE2 there)
#   windows-x64  the Win32 platform layer under Wine, through the real loader
#   windows-x86  the product quorel.dll, checked with objdump (not run here)
# then checks that quorel-paint paints the same BMP on Linux and on Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/setup.sh
for preset in debug asan-ubsan linux-x86 windows-x64 windows-x86; do
  echo "== $preset"
  cmake --preset "$preset" -DQUOREL_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
echo "== quorel-paint, Linux and Windows"
tests/same_picture_check.sh build/debug/bin/quorel-paint "$PWD/build/windows-x64/bin/quorel-paint.exe" \
  "$(command -v /usr/lib/wine/wine64 || command -v wine64)"
echo "all targets passed in $((SECONDS - start)) s"
