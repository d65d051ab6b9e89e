#!/bin/sh
# A newcomer's plain builds need only a compiler, CMake and Ninja. In a private
# mount namespace, every optional dependency is hidden under an empty
# directory -- GoogleTest (package and sources), pixman, CLI11, stb, Wine --
# then a plain native build and a windows-x86 cross build with the tests
# turned off, as a package build may have them, from fresh build directories,
# must configure, say in one line each what they left out, and build the
# library and the benchmark; the one without tests must not build the
# testable library.
# Argument: where to put the two build directories.
# Exits 77, having built nothing, where it cannot make a private mount
# namespace (it needs root).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
fail() { echo "FAIL: $*"; exit 1; }
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: cannot make a private mount namespace here (needs root)"
  exit 77
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/plain-native" "$out/plain-windows-x86"

# shellcheck disable=SC2016
unshare -m --propagation private sh -euc '
  for d in /usr/src/googletest /usr/include/gtest /usr/include/gmock /usr/include/pixman-1 /usr/include/CLI \
           /usr/include/stb /usr/share/cmake/CLI11 /usr/lib/x86_64-linux-gnu/cmake/GTest \
           /usr/lib/x86_64-linux-gnu/pkgconfig /usr/lib/wine; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  cd "$1"
  cmake -S . -B "$2/plain-native" -G Ninja >"$2/plain-native.log"
  cmake --build "$2/plain-native" >>"$2/plain-native.log"
  cmake -S . -B "$2/plain-windows-x86" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86.cmake -DQUOREL_TESTS=OFF \
    >"$2/plain-windows-x86.log"
  cmake --build "$2/plain-windows-x86" >>"$2/plain-windows-x86.log"
' plain "$root" "$out" || { tail -20 "$out"/plain-*.log; fail "a plain build failed"; }

grep -q "quorel: tests skipped" "$out/plain-native.log" || fail "plain-native: no message that the tests were left out"
for build in plain-native plain-windows-x86; do
  grep -q "quorel: quorel-paint skipped" "$out/$build.log" || fail "$build: no message that quorel-paint was left out"
done
grep -q "quorel: benchmark without pixman" "$out/plain-native.log" || fail "plain-native: no message that pixman was left out"
for f in plain-native/bin/libquorel.so plain-native/bin/quorel-bench plain-windows-x86/bin/quorel.dll \
         plain-windows-x86/bin/quorel-bench.exe; do
  [ -f "$out/$f" ] || fail "the plain build made no $f"
done
[ ! -e "$out/plain-windows-x86/bin/quorel-testable.dll" ] || fail "the build without tests made the testable library"
grep -h "quorel:" "$out"/plain-*.log | sort -u
echo ok
