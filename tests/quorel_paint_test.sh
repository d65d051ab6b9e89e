#!/bin/sh
# quorel-paint as a user runs it.
set -u
tool=$1
fail() { echo "FAIL: $*"; exit 1; }

out=$("$tool" list) || fail "list exited $?"
echo "$out" | grep -qx "interface version 5000" || fail "no version line in: $out"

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
echo "ok"
