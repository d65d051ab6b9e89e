#!/bin/sh
# The Windows product, read with objdump: exactly one export, DispatchAPI,
# undecorated; only system DLLs imported; version 0.0.0.1; the expected
# machine. Arguments: the DLL, its objdump, and "i386" or "x86-64".
set -u
dll=$1 objdump=$2 machine=$3
fail() { echo "FAIL: $*"; exit 1; }

headers=$("$objdump" -p "$dll") || fail "objdump cannot read $dll"
"$objdump" -f "$dll" | grep -q "file format pei-$machine" || fail "not a pei-$machine image"

exports=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d;/^$/d' | awk '{print $NF}')
echo "exports: $exports"
[ "$exports" = "DispatchAPI" ] || fail "expected exactly DispatchAPI, got: $exports"

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
for name in $imports; do
  case "$name" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
    *) fail "imports $name, which is not a system DLL" ;;
  esac
done

# VS_FIXEDFILEINFO: signature, structure version 1.0, file and product version 0.0.0.1.
LC_ALL=C grep -qaP '\xbd\x04\xef\xfe\x00\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00' "$dll" \
  || fail "no version resource with 0.0.0.1"
echo ok
