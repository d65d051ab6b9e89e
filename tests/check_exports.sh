#!/bin/sh
# The Linux builds of the library: the product's dynamic symbol table defines
# exactly one function, DispatchAPI; the product and the testable build need
# nothing but libc and the loader (no C++ runtime, libgcc_s or libpthread)
# and take no symbol from a C++ runtime.
# Arguments: the product, the testable build, and optionally the names of
# sanitizer runtimes a sanitized build may also need ("libasan libubsan").
set -eu
product=$1 testable=$2 allowed=${3:-}
fail() { echo "FAIL: $*"; exit 1; }

defined=$(nm -D --defined-only "$product" | awk '$2 ~ /^[TtWwi]$/ {print $3}')
echo "defined functions: $defined"
[ "$defined" = "DispatchAPI" ] || fail "expected exactly DispatchAPI"

for library in "$product" "$testable"; do
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "$(basename "$library") needs:" $needed
  for name in $needed; do
    case "$name" in
      libc.so.* | ld-linux*.so.*) ;;
      *)
        ok=no
        for prefix in $allowed; do case "$name" in "$prefix".so*) ok=yes ;; esac; done
        [ $ok = yes ] || fail "$(basename "$library") needs $name"
        ;;
    esac
  done
  # libc's __cxa_finalize and __cxa_atexit are the C library's own.
  runtime=$(nm -D --undefined-only "$library" | awk '{print $NF}' | sed 's/@.*//' |
    grep -E '^_Z|^__cxa_|^__gxx_personality|^_Unwind_' | grep -vE '^__cxa_(finalize|atexit)$' || true)
  [ -z "$runtime" ] || fail "$(basename "$library") takes from a C++ runtime:" $runtime
done
echo ok
