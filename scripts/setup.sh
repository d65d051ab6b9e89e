#!/usr/bin/env bash
# Installs the Debian packages the builds and the tests need, if any is missing.
#   scripts/setup.sh native   what the native build of the library and quorel-paint needs
#   scripts/setup.sh          everything: also GoogleTest, Google Benchmark and pixman, and
#                             the cross toolchains and emulators of the linux-x86,
#                             windows-x86 and windows-x64 targets
set -euo pipefail
native=(g++ cmake ninja-build libcli11-dev libstb-dev)
everything=(
  "${native[@]}"
  pkg-config binutils valgrind
  googletest libgtest-dev libbenchmark-dev libpixman-1-dev
  g++-multilib qemu-user
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64
  python3  # the benchmark report (scripts/bench_report.py)
)
case "${1:-all}" in
  native) packages=("${native[@]}") ;;
  all) packages=("${everything[@]}") ;;
  *) echo "usage: scripts/setup.sh [native|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
