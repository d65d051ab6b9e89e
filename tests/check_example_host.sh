#!/bin/sh
# The example host as a host author builds it: installs the build into a fresh
# prefix, builds examples/minimal_host.c from that prefix as an outside project,
# once with find_package(quorel) and once with pkg-config, and runs both; for a
# native build, also runs the installed examples/python_host.py, which must
# write the same picture, byte for byte.
# Arguments: the build directory, then the command that runs the target's
# programs (none for native ones, e.g. a Wine loader for Windows ones).
# shellcheck source=tests/check_common.sh
. "$(dirname "$0")/check_common.sh"
shift
prefix=$work/prefix
# The C compiler the build used (set by the toolchain file in a cross build).
cc=$(sed -n 's/^set(CMAKE_C_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCCompiler.cmake | head -1)
toolchain=$(cache CMAKE_TOOLCHAIN_FILE)

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
# The installed tool finds the installed library (bin/ and lib/ on Linux, both in bin/ on Windows).
if [ $# -eq 0 ] && [ -x "$prefix/bin/quorel-paint" ]; then
  version=$("$prefix/bin/quorel-paint" --version) || fail "the installed quorel-paint --version failed"
  echo "$version" | grep -qxF "library file $(cd "$prefix" && pwd -P)/lib/libquorel.so" \
    || fail "the installed quorel-paint did not load the installed library: $version"
fi
examples=$prefix/share/doc/quorel/examples
[ -f "$examples/minimal_host.c" ] || fail "the example's source is not installed"

# find_package(quorel), from the installed package only.
# A cross toolchain looks for packages under its own root only: name the
# package's directory there; natively, the prefix is enough.
if [ -n "$toolchain" ]; then
  where="-DCMAKE_TOOLCHAIN_FILE=$toolchain -Dquorel_DIR=$prefix/lib/cmake/quorel"
else
  where="-DCMAKE_PREFIX_PATH=$prefix"
fi
# shellcheck disable=SC2086
cmake -S "$examples" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release $where -DCMAKE_C_FLAGS=-Werror >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure with find_package"; }
cmake --build "$work/cmake" || fail "build with find_package"

# pkg-config, seeing only the installed quorel.pc.
flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags quorel) || fail "pkg-config --cflags"
library=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --variable=libraryfile quorel) || fail "pkg-config"
[ -f "$library" ] || fail "pkg-config's libraryfile $library is no file"
case "$cc" in
  *mingw*) exe=.exe libs= ;;
  *) exe= libs=-ldl ;;
esac
# shellcheck disable=SC2086
"$cc" -Wall -Wextra -Werror $flags -DQUOREL_LIBRARY_PATH="\"$library\"" "$examples/minimal_host.c" -o "$work/pc_host$exe" $libs \
  || fail "build with pkg-config"

# Run each: natively with the library path each build was given; under Wine
# with that path as Windows sees it (drive Z: is the root).
for program in "$work/cmake/minimal_host$exe" "$work/pc_host$exe"; do
  rm -f "$work/gradient.bmp"
  if [ $# -eq 0 ]; then
    (cd "$work" && "$program") || fail "$program failed"
  else
    windows_library="Z:$(echo "$library" | sed 's|/|\\|g')"
    (cd "$work" && "$@" "$program" "$windows_library" gradient.bmp) || fail "$program failed"
  fi
  size=$(wc -c <"$work/gradient.bmp") || fail "$program wrote no picture"
  [ "$size" -eq 4614 ] || fail "$program wrote $size bytes, a 50x30 24-bit BMP has 4614"
  echo "ran: $program"
done

# The Python host, as installed, with the library of the tree it lies in.
if [ $# -eq 0 ]; then
  mkdir "$work/python"
  (cd "$work/python" && python3 "$examples/python_host.py") || fail "python_host.py failed"
  cmp "$work/gradient.bmp" "$work/python/gradient.bmp" || fail "python_host.py painted another picture than minimal_host.c"
  echo "ran: python_host.py, the same picture"
fi
echo ok
