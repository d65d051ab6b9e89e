#!/bin/sh
# A Windows build of the library, read with objdump and nm: exactly the
# expected exports (DispatchAPI alone for the product), undecorated; only
# KERNEL32.dll and msvcrt.dll imported; no C++ runtime, emulated TLS or
# pthread code linked in (their per-thread data take a TLS index that an
# unload never gives back); the project's version in its version resource;
# the expected machine.
# Arguments: the DLL, its objdump, "i386" or "x86-64", the version
# (MAJOR.MINOR.PATCH.TWEAK), and optionally the expected exports,
# space-separated.
set -u
dll=$1 objdump=$2 machine=$3 version=$4 expected=${5:-DispatchAPI}
nm=$(echo "$objdump" | sed 's/objdump$/nm/')
fail() { echo "FAIL: $*"; exit 1; }

headers=$("$objdump" -p "$dll") || fail "objdump cannot read $dll"
"$objdump" -f "$dll" | grep -q "file format pei-$machine" || fail "not a pei-$machine image"

exports=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d;/^$/d' | awk '{print $NF}' | sort)
echo "exports:" $exports
[ "$(echo $exports)" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')" ] \
  || fail "expected exactly $expected, got: $exports"

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
[ "$(echo $imports)" = "kernel32.dll msvcrt.dll" ] || fail "expected KERNEL32.dll and msvcrt.dll only, got: $imports"

symbols=$("$nm" "$dll") || fail "nm cannot read $dll"
echo "$symbols" | grep -q 'DispatchAPI' || fail "no symbol table to look for a runtime in"
runtime=$(echo "$symbols" | awk '{print $NF}' | grep -E '__cxa_|__emutls|pthread_|__gxx_personality|_Unwind_' | sort -u)
[ -z "$runtime" ] || fail "C++ runtime, emulated TLS or pthread code linked in:" $runtime

# VS_FIXEDFILEINFO: signature, structure version 1.0, then file and product
# version, each two little-endian 32-bit words: MAJOR << 16 | MINOR, PATCH << 16 | TWEAK.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
IFS=. read -r major minor patch tweak <<END
$version
END
words=$(le16 "$minor")$(le16 "$major")$(le16 "$tweak")$(le16 "$patch")
LC_ALL=C grep -qaP "\\xbd\\x04\\xef\\xfe\\x00\\x00\\x01\\x00$words$words" "$dll" \
  || fail "no version resource with $version"
echo ok
