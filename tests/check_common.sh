# shellcheck shell=sh
# check_common.sh: the start that the install checks share (sourced by
# check_example_host.sh and check_packages.sh with their arguments, the build
# directory first). Sets build (its absolute path) and work (a scratch
# directory removed at exit); defines fail and cache.
set -u
build=$(cd "$1" && pwd) || { echo "FAIL: no build directory $1"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A value from the build's CMake cache.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
