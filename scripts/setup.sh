#!/usr/bin/env bash
# Installs the Debian packages the builds and the tests need, if any is missing:
# the native toolchain and libraries, and the cross toolchains and emulators of
# the linux-x86, windows-x86 and windows-x64 targets.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config binutils
  googletest libgtest-dev libbenchmark-dev libcli11-dev libstb-dev libpixman-1-dev
  g++-multilib qemu-user
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64
)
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
