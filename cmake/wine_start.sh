#!/usr/bin/env bash
# wine_start.sh RUNNER PROGRAM [ARGUMENTS]: runs a Windows program the way the
# build's tests do, RUNNER being the Wine loader or scripts/wow64.sh. A Wine
# client that starts while others start and end in the same prefix can lose
# its connection to the Wine server before the program runs at all ("wine
# client error:0: recvmsg: Connection reset by peer"). Such a start, which ran
# none of the program and printed nothing, is tried once more; every other
# outcome stands as it is.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$@" 2>"$err" | tee "$out"
  status=${PIPESTATUS[0]}
  cat "$err" >&2
  if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && [ ! -s "$out" ] && grep -q '^wine client error' "$err"; then
    echo "wine_start.sh: Wine lost its server before the program ran; starting it once more" >&2
    continue
  fi
  exit "$status"
done
