#!/bin/sh
# Builds a build directory's packages with cpack, unpacks each and checks that
# it holds exactly the files `cmake --install` puts under a prefix, byte for
# byte, that those are the product's files and nothing built for tests, and
# that every version says the project's. A Linux package's name, and a .deb's
# architecture, must name the processor the library is built for. For a
# Windows DLL also: its exports and imports (check_dll.sh) and its version
# resource read as Windows reads it.
# Arguments: the build directory; for Windows builds also a version-reading
# program (version_info.c) and the command that runs it (a Wine loader).
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/check_common.sh
. "$here/check_common.sh"
shift
version=$(cache CMAKE_PROJECT_VERSION)
[ -n "$version" ] || fail "no project version in $build"

# What the install rules put where.
cmake --install "$build" --prefix "$work/installed" >/dev/null || fail "cmake --install"
(cd "$work/installed" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.list"
if grep -q '\.dll$' "$work/installed.list"; then
  library=bin/quorel.dll
else
  library=lib/libquorel.so
fi
for f in include/quorel/quorel.h "$library" lib/cmake/quorel/quorelConfig.cmake \
  lib/cmake/quorel/quorelConfigVersion.cmake lib/pkgconfig/quorel.pc share/doc/quorel/README.md \
  share/doc/quorel/docs/host-guide.md share/doc/quorel/examples/minimal_host.c share/doc/quorel/examples/CMakeLists.txt \
  share/doc/quorel/examples/python_host.py; do
  grep -qx "$f" "$work/installed.list" || fail "the install rules do not install $f"
done
if grep -Ei 'testable|test|bench|gtest|googletest|version-info' "$work/installed.list"; then
  fail "files built for tests are installed"
fi
# The target, from the library's own header, whatever machine built it.
if [ "$library" = lib/libquorel.so ]; then
  machine=$(readelf -h "$work/installed/$library" | sed -n 's/^ *Machine: *//p')
  case "$machine" in
    "Advanced Micro Devices X86-64") target=linux-x64 architecture=amd64 ;;
    "Intel 80386") target=linux-x86 architecture=i386 ;;
    AArch64) target=linux-arm64 architecture=arm64 ;;
    *) fail "$library is built for a machine no package is named for: $machine" ;;
  esac
fi
grep -qx "Version: $version" "$work/installed/lib/pkgconfig/quorel.pc" || fail "quorel.pc's Version is not $version"
grep -q "PACKAGE_VERSION \"$version\"" "$work/installed/lib/cmake/quorel/quorelConfigVersion.cmake" \
  || fail "the CMake package's version is not $version"

# The packages, fresh.
rm -rf "$build/packages"
(cd "$build" && cpack >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
count=0
for package in "$build"/packages/*; do
  [ -f "$package" ] || continue
  name=$(basename "$package")
  root=$work/unpacked/$name
  mkdir -p "$root"
  case "$name" in
    *.deb)
      [ "$name" = "quorel_${version}_$architecture.deb" ] || fail "$name: not named for $architecture"
      dpkg-deb -x "$package" "$root" || fail "dpkg-deb -x $name"
      [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$name: Version is not $version"
      [ "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ] || fail "$name: Architecture is not $architecture"
      root=$root/usr ;;
    *.tar.gz | *.zip)
      case "$name" in
        *.tar.gz) [ "$name" = "quorel-$version-$target.tar.gz" ] || fail "$name: not named for $target" ;;
      esac
      (cd "$root" && cmake -E tar xf "$package") || fail "unpack $name"
      top=${name%.tar.gz}
      top=${top%.zip}
      [ "$(ls "$root")" = "$top" ] || fail "$name: expected one top directory $top, found: $(ls "$root")"
      root=$root/$top ;;
    *) continue ;;
  esac
  (cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/package.list"
  diff -u "$work/installed.list" "$work/package.list" || fail "$name does not hold what the install rules put"
  while read -r f; do
    cmp -s "$work/installed/$f" "$root/$f" || fail "$name: $f differs from the installed one"
  done <"$work/installed.list"

  if [ "$library" = bin/quorel.dll ]; then
    objdump=$(cache QUOREL_OBJDUMP)
    if grep -q 'CMAKE_C_SIZEOF_DATA_PTR "4"' "$build"/CMakeFiles/*/CMakeCCompiler.cmake; then
      machine=i386
    else
      machine=x86-64
    fi
    "$here/check_dll.sh" "$root/$library" "$objdump" "$machine" "$version" || fail "$name: $library"
    if [ $# -ge 2 ]; then
      reader=$1
      shift
      line=$(cd "$root" && WINEDEBUG=-all "$@" "$reader" "Z:$(echo "$root/$library" | sed 's|/|\\|g')" | tr -d '\r')
      set -- "$reader" "$@"
      echo "version resource: $line"
      [ "$line" = "file $version product $version FileVersion \"$version\" ProductVersion \"$version\"" ] \
        || fail "$name: the DLL's version resource is not $version"
    fi
  fi
  echo "package ok: $name ($(wc -l <"$work/package.list") files)"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "cpack made no package"
echo ok
