#!/bin/sh
# quorel-paint as a user runs it.
# Arguments: the tool, the project's version and the interface version.
set -u
tool=$1 version=$2 interface=$3
fail() { echo "FAIL: $*"; exit 1; }

out=$("$tool" list) || fail "list exited $?"
echo "$out" | grep -qxF "interface version $interface" || fail "no version line in: $out"
# Every function of the table, each on a line of its own.
echo "$out" | grep -qxF "2 functions" || fail "no count line in: $out"
for name in quorel_fillgradient quorel_fillgradient_dithered; do
  echo "$out" | grep -qxF "  $name  parameters 1  types \"C\"" || fail "$name not listed in: $out"
done

err=$("$tool" list --library /nonexistent/libquorel.so 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "a missing library must exit 2"
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "expected one message, got: $err"

err=$("$tool" list --library /bin/sh 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "a file that is no library must exit 2"

nodispatch=$(dirname "$tool")/../lib-without-entry.so
echo 'int nothing(void) { return 0; }' | cc -shared -fPIC -x c - -o "$nodispatch" || fail "cc"
err=$("$tool" list --library "$nodispatch" 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "a library without DispatchAPI must exit 2"
echo "$err" | grep -q "no DispatchAPI" || fail "unclear message: $err"
# --version: the tool's version, then the loaded library's version, interface and file.
out=$("$tool" --version) || fail "--version exited $?"
echo "$out" | sed -n 1p | grep -qxF "quorel-paint $version" || fail "no tool version in: $out"
echo "$out" | sed -n 2p | grep -qxF "library $version, interface version $interface" || fail "no library version in: $out"
library=$(cd "$(dirname "$tool")" && pwd -P)/libquorel.so
echo "$out" | sed -n 3p | grep -qxF "library file $library" || fail "not the library beside the tool: $out"
out=$("$tool" --version --library "$nodispatch" 2>&1)
[ $? -eq 2 ] || fail "--version with a library without DispatchAPI must exit 2"
err=$("$tool" 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "no verb must exit 2"
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "expected one message without a verb, got: $err"
# A library whose start-up failed loads but serves nothing: list and fill
# refuse it with the same message.
testable=$(dirname "$tool")/libquorel-testable.so
err=$(QUOREL_TEST_FAULTS=key_create:1 "$tool" list --library "$testable" 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "list of a library that serves nothing must exit 2"
echo "$err" | grep -q "serves no requests" || fail "unclear message: $err"
out=$(mktemp -d)
fillErr=$(QUOREL_TEST_FAULTS=key_create:1 "$tool" fill --library "$testable" --size 4x4 --from '#000000' \
  --to '#ffffff' --out "$out/x.bmp" 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "fill with a library that serves nothing must exit 2"
[ "$fillErr" = "$err" ] || fail "list and fill disagree: '$err' and '$fillErr'"
[ ! -e "$out/x.bmp" ] || fail "fill wrote a file"
rm -rf "$out"
# --version reports such a library as it answered, then refuses it the same way.
versionOut=$(QUOREL_TEST_FAULTS=key_create:1 "$tool" --version --library "$testable" 2>"$out.err")
[ $? -eq 2 ] || fail "--version of a library that serves nothing must exit 2"
echo "$versionOut" | grep -qxF "library $version, interface version 0" || fail "not reported as answered: $versionOut"
[ "$(cat "$out.err")" = "$err" ] || fail "--version and list disagree: '$(cat "$out.err")' and '$err'"
rm -f "$out.err"
echo "ok"
