#!/usr/bin/env bash
# Installs the Debian packages the builds and the tests need, if any is missing.
#   scripts/setup.sh native   what the native build of the library and quorel-paint needs
#   scripts/setup.sh          everything: also GoogleTest and pixman, clang with its
#                             libFuzzer runtime, and the cross toolchains and emulators of
#                             the linux-x86, linux-arm64, windows-x86 and windows-x64
#                             targets; then
#                             Wine's own 32-bit DLLs (Debian's libwine:i386, downloaded and
#                             unpacked into the cache, not installed) for windows-x86
#                             programs under WoW64
#   scripts/setup.sh test TARGET...
#                             what scripts/test.sh needs for those of its targets
#                             (linux-x64, asan-ubsan, linux-x86, linux-arm64, windows-x64,
#                             windows-x86, fuzz, tsan, plain): the native build's
#                             packages, GoogleTest and the checks' tools, and each
#                             target's toolchain, runner and sanitizer runtimes
#   scripts/setup.sh bench TARGET...
#                             what the benchmark of those targets needs (scripts/bench.sh):
#                             the native build's packages, the report's, and each target's
#                             toolchain and runner (linux-x64, linux-x86, linux-arm64,
#                             windows-x64, windows-x86)
#
# Packages are installed without their recommendations: with the i386
# architecture enabled, wine64's recommendation would install wine32:i386 and
# hundreds of packages with it, which breaks the wine wrapper.
#
# linux-x86 takes g++'s 32-bit libraries from g++-12-multilib (GCC 12, Debian
# 12's g++) and the kernel's 32-bit headers from linux-libc-dev:i386, not from
# g++-multilib: its gcc-multilib conflicts with every cross compiler,
# linux-arm64's among them, and installing either removes the other.
set -euo pipefail
native=(g++ cmake ninja-build libcli11-dev libstb-dev)
bench=(python3 pkg-config libpixman-1-dev)  # the report (scripts/bench_report.py), pixman beside the fills
linux_x86=(g++-12-multilib linux-libc-dev:i386 qemu-user)
linux_arm64=(g++-aarch64-linux-gnu qemu-user)
windows_x64=(g++-mingw-w64-x86-64-posix wine wine64)
windows_x86=(g++-mingw-w64-i686-posix wine wine64)
tests=("${native[@]}" "${bench[@]}" binutils googletest libgtest-dev)
valgrind=(valgrind)
fuzz=(clang libclang-rt-dev)  # the fuzz preset: clang and its libFuzzer and sanitizer runtimes
everything=(
  "${tests[@]}" "${valgrind[@]}" "${fuzz[@]}"
  "${linux_x86[@]}" "${linux_arm64[@]}" "${windows_x64[@]}" "${windows_x86[@]}"
)
usage="usage: scripts/setup.sh [native | all | test TARGET... | bench TARGET...]"
wow64=no  # unpack Wine's 32-bit DLLs
case "${1:-all}" in
  native) packages=("${native[@]}") ;;
  all) packages=("${everything[@]}") wow64=yes ;;
  test)
    packages=("${tests[@]}")
    shift
    for target in "$@"; do
      case "$target" in
        linux-x64) packages+=("${valgrind[@]}") ;;
        asan-ubsan | tsan) ;;
        linux-x86) packages+=("${linux_x86[@]}") ;;
        linux-arm64) packages+=("${linux_arm64[@]}") ;;
        windows-x64) packages+=("${windows_x64[@]}") ;;
        windows-x86 | plain) packages+=("${windows_x86[@]}") wow64=yes ;;
        fuzz) packages+=("${fuzz[@]}") ;;
        *) echo "$usage" >&2; exit 2 ;;
      esac
    done ;;
  bench)
    packages=("${native[@]}" "${bench[@]}")
    shift
    for target in "$@"; do
      case "$target" in
        linux-x64) ;;
        linux-x86) packages+=("${linux_x86[@]}") ;;
        linux-arm64) packages+=("${linux_arm64[@]}") ;;
        windows-x64) packages+=("${windows_x64[@]}") ;;
        windows-x86) packages+=("${windows_x86[@]}") wow64=yes ;;
        *) echo "$usage" >&2; exit 2 ;;
      esac
    done ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -qq "$@"; }
add_i386() {  # enables the i386 architecture where it is not yet
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "installing: ${missing[*]}"
  case " ${missing[*]}" in *:i386*) add_i386 ;; esac
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
[ "$wow64" = yes ] || exit 0

# Wine's 32-bit DLLs, of the same version as the installed Wine.
cache=${QUOREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorel}
version=$(dpkg-query -W -f='${Version}' libwine:amd64)
unpacked=$cache/libwine-i386-$version
if [ ! -d "$unpacked/usr/lib/i386-linux-gnu/wine/i386-windows" ]; then
  add_i386
  if ! apt-cache show "libwine:i386=$version" >/dev/null 2>&1; then apt_get update; fi
  echo "unpacking libwine:i386 $version into $unpacked"
  mkdir -p "$(dirname "$cache")"
  work=$(mktemp -d "$cache.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get -qq download "libwine:i386=$version")
  dpkg-deb -x "$work"/libwine_*_i386.deb "$work/unpacked"
  mkdir -p "$cache"
  rm -rf "$unpacked"
  mv "$work/unpacked" "$unpacked"
fi
