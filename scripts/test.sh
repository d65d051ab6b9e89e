#!/usr/bin/env bash
# Builds and runs every test on every target, each in a preset of its own that
# treats warnings as errors (test-<target>, built in build/test-<target>):
#   linux-x64    the whole suite, the fuzz corpora replayed, and the stress test and the
#                load/unload cycles under Valgrind's memcheck
#   asan-ubsan   linux-x64 with AddressSanitizer and UBSan
#   linux-x86    32-bit Linux, natively where the machine runs 32-bit programs, else under
#                qemu-i386: the 32-bit record layouts for real, and the fill's plain path
#   windows-x64  the Win32 platform layer under Wine, through the real loader
#   windows-x86  the product quorel.dll under Wine's WoW64 mode, through the real loader
#                (skipped, and said so, on machines that give programs no 32-bit code)
# then checks that quorel-paint paints the same BMP on every target it can run; that
# `cmake --install` of the release build, and the example host built from the
# installed tree with find_package and with pkg-config, work on linux-x64,
# windows-x64 and (under WoW64, where it runs) windows-x86; that every package holds what the install rules put; and that a
# plain native and windows-x86 build need only a compiler, CMake and Ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/setup.sh
for target in linux-x64 asan-ubsan linux-x86 windows-x64 windows-x86; do
  preset=test-$target
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
echo "== quorel-paint, every target"
tools=("$PWD/build/test-linux-x64/bin/quorel-paint")
linux_x86=$PWD/build/test-linux-x86/bin/quorel-paint
if "$linux_x86" --help >/dev/null 2>&1; then tools+=("$linux_x86"); else tools+=("qemu-i386 -L / $linux_x86"); fi
tools+=("env WINEPREFIX=$PWD/build/test-windows-x64/wine /usr/lib/wine/wine64 $PWD/build/test-windows-x64/bin/quorel-paint.exe")
if build/test-windows-x86/tests/compat-mode-probe; then
  tools+=("env WINEPREFIX=$PWD/build/test-windows-x86/wine $PWD/scripts/wow64.sh $PWD/build/test-windows-x86/bin/quorel-paint.exe")
else
  echo "windows-x86 left out: this machine gives programs no 32-bit code segment, which WoW64 needs"
fi
tests/same_picture_check.sh "${tools[@]}"
wine=$(command -v /usr/lib/wine/wine64 || command -v wine64)
echo "== install and the example host: linux-x64 (release), windows-x64, windows-x86"
cmake --preset release >/dev/null
cmake --build --preset release
tests/example_host_check.sh build/release
WINEPREFIX=$PWD/build/test-windows-x64/wine tests/example_host_check.sh build/test-windows-x64 "$wine"
# windows-x86 under Wine's WoW64 mode, where the machine gives programs a 32-bit code segment.
probe=build/test-windows-x86/tests/compat-mode-probe
if [ -x scripts/wow64.sh ] && [ -x "$probe" ] && "$probe"; then
  WINEPREFIX=$PWD/build/test-windows-x86/wine tests/example_host_check.sh build/test-windows-x86 "$PWD/scripts/wow64.sh"
else
  echo "windows-x86 example host left out: no WoW64 runner, or no 32-bit code segment on this machine"
fi
echo "== packages: linux-x64, windows-x64, windows-x86"
tests/package_check.sh build/release
for target in windows-x64 windows-x86; do
  WINEPREFIX=$PWD/build/test-windows-x64/wine tests/package_check.sh "build/test-$target" \
    "$PWD/build/test-windows-x64/bin/quorel-version-info.exe" "$wine"
done
echo "== plain builds with only a compiler, CMake and Ninja"
tests/plain_build_check.sh build
echo "all targets passed in $((SECONDS - start)) s"
