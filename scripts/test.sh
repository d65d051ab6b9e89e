#!/usr/bin/env bash
# Builds and runs every test on every target, each in a preset of its own that
# treats warnings as errors (test-<target>, built in build/test-<target>):
#   linux-x64    the whole suite (a release build), the fuzz corpora replayed, and the
#                stress, thread-end, churn and load/unload tests under Valgrind's memcheck
#   asan-ubsan   linux-x64 with AddressSanitizer and UBSan, and quorel-paint fed 2,000
#                damaged PNG and BMP files
#   linux-x86    32-bit Linux, natively where the machine runs 32-bit programs, else under
#                qemu-i386: the 32-bit record layouts for real
#   linux-arm64  64-bit ARM Linux under qemu-aarch64: a processor that is not x86, its
#                plain and NEON row writers, the 64-bit records on another ABI
#   windows-x64  the Win32 platform layer under Wine, through the real loader
#   windows-x86  the product quorel.dll under Wine's WoW64 mode, through the real loader,
#                where a 32-bit probe program runs that way here; elsewhere its runs
#                are reported skipped with the probe's output as the reason
#   fuzz         the libFuzzer targets (clang, ASan and UBSan) replaying both corpora
#   tsan         the stress, thread-end, churn and lifecycle tests under ThreadSanitizer,
#                in the build with the plain row writers only, whose pixel tests run too;
# the pixel tests of each of the first six once per set of row writers. Then: the
# quick start's quorel-paint, the docs' pictures painted afresh and compared with the
# committed ones, and the same BMP from quorel-paint on every target it can run; `cmake --install`, and the example host built from the installed tree with
# find_package and with pkg-config (on linux-x64 also the installed Python example
# host, which must paint the C host's picture), on linux-x64, windows-x64 and
# windows-x86; every package (linux-x64, linux-arm64, windows-x64, windows-x86) holding
# what the install rules put, the DLLs' version resources read by a program of their
# own target; scripts/bench.sh (once with --levels), scripts/fuzz.sh and
# scripts/request_cost.sh; and a plain native and windows-x86 build that need only a
# compiler, CMake and Ninja. Prints the seconds of each phase at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
phases=()
phase_start=$SECONDS
phase_name=
phase() {  # phase NAME: the phase before it ends here
  if [ -n "$phase_name" ]; then phases+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$phase_name")"); fi
  phase_name=$1
  phase_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

phase "packages"
scripts/setup.sh
for target in linux-x64 asan-ubsan linux-x86 linux-arm64 windows-x64 windows-x86 fuzz tsan; do
  preset=test-$target
  phase "$preset"
  cmake --preset "$preset" >/dev/null
  if [ "$target" = tsan ]; then
    cmake --build --preset "$preset" --target quorel-tests  # the one program its checks run
  else
    cmake --build --preset "$preset"
  fi
  ctest --preset "$preset" -j2
done

# Whether windows-x86 programs run here: the build's probe ran one under WoW64
# (cmake/program_runner.cmake); where it did not, its output says why.
{ read -r x86_how; x86_why=$(cat); } <build/test-windows-x86/how-programs-run.txt
x86_runs() {  # x86_runs WHAT: whether they do; where not, says that WHAT is skipped, and why
  [ "$x86_how" != cannot ] && return 0
  echo "windows-x86 $1 skipped: $x86_why"
  return 1
}
wine=$(command -v /usr/lib/wine/wine64 || command -v wine64)

phase "quick start, the docs' pictures and the same picture on every target"
./quorel-paint fill --size 64x36 --direction diagonal --from '#ff7a00' --to '#2040ff' --out build/quick-start.png
[ -s build/quick-start.png ] || { echo "FAIL: the quick start painted nothing"; exit 1; }
# The docs show what the library paints today.
scripts/make_docs_picture.sh build/docs-pictures
for picture in directions dithering; do
  cmp docs/$picture.png build/docs-pictures/$picture.png ||
    { echo "FAIL: docs/$picture.png is not what scripts/make_docs_picture.sh paints now"; exit 1; }
done
tools=("$PWD/build/test-linux-x64/bin/quorel-paint")
linux_x86=$PWD/build/test-linux-x86/bin/quorel-paint
if "$linux_x86" --help >/dev/null 2>&1; then tools+=("$linux_x86"); else tools+=("qemu-i386 -L / $linux_x86"); fi
tools+=("qemu-aarch64 -L /usr/aarch64-linux-gnu $PWD/build/test-linux-arm64/bin/quorel-paint")
tools+=("env WINEPREFIX=$PWD/build/test-windows-x64/wine $wine $PWD/build/test-windows-x64/bin/quorel-paint.exe")
if x86_runs quorel-paint; then tools+=("env WINEPREFIX=$PWD/build/test-windows-x86/wine $PWD/scripts/wow64.sh $PWD/build/test-windows-x86/bin/quorel-paint.exe"); fi
tests/same_picture_check.sh "${tools[@]}"

phase "install and the example hosts: linux-x64 (release), windows-x64, windows-x86"
tests/example_host_check.sh build/release
WINEPREFIX=$PWD/build/test-windows-x64/wine tests/example_host_check.sh build/test-windows-x64 "$wine"
if x86_runs "example host"; then
  WINEPREFIX=$PWD/build/test-windows-x86/wine tests/example_host_check.sh build/test-windows-x86 "$PWD/scripts/wow64.sh"
fi

phase "packages: linux-x64, linux-arm64, windows-x64, windows-x86"
tests/package_check.sh build/release
tests/package_check.sh build/test-linux-arm64
WINEPREFIX=$PWD/build/test-windows-x64/wine tests/package_check.sh build/test-windows-x64 \
  "$PWD/build/test-windows-x64/bin/quorel-version-info.exe" "$wine"
# Where windows-x86 programs cannot run, its DLL's resource is read all the same,
# by the 64-bit reader.
if x86_runs "run of the packaged DLL's version reader"; then reader=test-windows-x86 runner=$PWD/scripts/wow64.sh
else reader=test-windows-x64 runner=$wine; fi
WINEPREFIX=$PWD/build/$reader/wine tests/package_check.sh build/test-windows-x86 \
  "$PWD/build/$reader/bin/quorel-version-info.exe" "$runner"

phase "the benchmark, fuzzing and request-cost scripts"
scripts/bench.sh --smoke
scripts/bench.sh --smoke --levels --rounds 2 linux-x64 -- --back-to-back  # the testable library at each set
scripts/fuzz.sh --smoke
scripts/request_cost.sh getslot

phase "plain builds with only a compiler, CMake and Ninja"
skipped=()
plain=0
tests/plain_build_check.sh build || plain=$?
case $plain in
  0) ;;
  77) skipped+=("the plain builds (tests/plain_build_check.sh needs root)") ;;
  *) exit "$plain" ;;
esac
phase ""
echo "seconds by phase:"
printf '%s\n' "${phases[@]}"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "all targets passed in $((SECONDS - start)) s"
else
  echo "passed in $((SECONDS - start)) s, with these left out: $(IFS=';'; echo "${skipped[*]}")"
fi
