#!/usr/bin/env bash
# Builds and runs every test on every target, each in a preset of its own that
# treats warnings as errors (test-<target>, built in build/test-<target>):
#   linux-x64    the whole suite, the fuzz corpora replayed, and the stress test and the
#                load/unload cycles under Valgrind's memcheck
#   asan-ubsan   linux-x64 with AddressSanitizer and UBSan, and quorel-paint fed 2,000
#                damaged PNG and BMP files
#   linux-x86    32-bit Linux, natively where the machine runs 32-bit programs, else under
#                qemu-i386: the 32-bit record layouts for real, and the fill at each instruction set qemu offers
#   windows-x64  the Win32 platform layer under Wine, through the real loader
#   windows-x86  the product quorel.dll under Wine's WoW64 mode, through the real loader,
#                where a 32-bit probe program runs that way here; elsewhere its runs
#                are reported skipped with the probe's output as the reason
# each with a smoke run of the benchmark, and
#   fuzz         the libFuzzer targets (clang, ASan and UBSan) replaying both corpora
#   tsan         the stress, thread-end, churn and lifecycle tests under ThreadSanitizer;
# then checks that quorel-paint paints the
# same BMP on every target it can run; that `cmake --install` of the release build,
# and the example host built from the installed tree with find_package and with
# pkg-config (and on linux-x64 the installed Python example host, which must paint
# the C host's picture), work on linux-x64, windows-x64 and windows-x86; that every
# package holds what the install rules put, the DLLs' version resources read by a
# program of their own target; that scripts/bench.sh works; and that a plain native
# and windows-x86 build need only a compiler, CMake and Ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/setup.sh
for target in linux-x64 asan-ubsan linux-x86 windows-x64 windows-x86 fuzz tsan; do
  preset=test-$target
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
# Whether windows-x86 programs run here: the build's probe ran one under WoW64
# (cmake/program_runner.cmake); where it did not run, its output says why.
{ read -r x86_runs; x86_why=$(cat); } <build/test-windows-x86/how-programs-run.txt
x86_wine=$PWD/build/test-windows-x86/wine
echo "== quorel-paint, every target"
tools=("$PWD/build/test-linux-x64/bin/quorel-paint")
linux_x86=$PWD/build/test-linux-x86/bin/quorel-paint
if "$linux_x86" --help >/dev/null 2>&1; then tools+=("$linux_x86"); else tools+=("qemu-i386 -L / $linux_x86"); fi
tools+=("env WINEPREFIX=$PWD/build/test-windows-x64/wine /usr/lib/wine/wine64 $PWD/build/test-windows-x64/bin/quorel-paint.exe")
if [ "$x86_runs" != cannot ]; then
  tools+=("env WINEPREFIX=$x86_wine $PWD/scripts/wow64.sh $PWD/build/test-windows-x86/bin/quorel-paint.exe")
else
  echo "windows-x86 skipped: $x86_why"
fi
tests/same_picture_check.sh "${tools[@]}"
wine=$(command -v /usr/lib/wine/wine64 || command -v wine64)
echo "== install and the example host: linux-x64 (release), windows-x64, windows-x86"
cmake --preset release >/dev/null
cmake --build --preset release
tests/example_host_check.sh build/release
WINEPREFIX=$PWD/build/test-windows-x64/wine tests/example_host_check.sh build/test-windows-x64 "$wine"
if [ "$x86_runs" != cannot ]; then
  WINEPREFIX=$x86_wine tests/example_host_check.sh build/test-windows-x86 "$PWD/scripts/wow64.sh"
else
  echo "windows-x86 example host skipped: $x86_why"
fi
echo "== packages: linux-x64, windows-x64, windows-x86"
tests/package_check.sh build/release
WINEPREFIX=$PWD/build/test-windows-x64/wine tests/package_check.sh build/test-windows-x64 \
  "$PWD/build/test-windows-x64/bin/quorel-version-info.exe" "$wine"
if [ "$x86_runs" != cannot ]; then
  WINEPREFIX=$x86_wine tests/package_check.sh build/test-windows-x86 \
    "$PWD/build/test-windows-x86/bin/quorel-version-info.exe" "$PWD/scripts/wow64.sh"
else
  # The resource read all the same, by the 64-bit reader.
  echo "windows-x86 run of the packaged DLL's version reader skipped: $x86_why"
  WINEPREFIX=$PWD/build/test-windows-x64/wine tests/package_check.sh build/test-windows-x86 \
    "$PWD/build/test-windows-x64/bin/quorel-version-info.exe" "$wine"
fi
echo "== the benchmark script, one small case on every target"
scripts/bench.sh --smoke
echo "== plain builds with only a compiler, CMake and Ninja"
skipped=()
plain=0
tests/plain_build_check.sh build || plain=$?
case $plain in
  0) ;;
  77) skipped+=("the plain builds (tests/plain_build_check.sh needs root)") ;;
  *) exit "$plain" ;;
esac
if [ ${#skipped[@]} -eq 0 ]; then
  echo "all targets passed in $((SECONDS - start)) s"
else
  echo "passed in $((SECONDS - start)) s, with these left out: $(IFS=';'; echo "${skipped[*]}")"
fi
