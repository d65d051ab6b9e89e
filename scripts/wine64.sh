#!/bin/sh
# wine64.sh PROGRAM.exe [ARGUMENTS]: runs a 64-bit Windows program under Wine's
# 64-bit loader, looked up as it starts, not before: Debian's wine64 puts it in
# /usr/lib/wine only, on no PATH. scripts/wow64.sh runs 32-bit ones through it.
set -eu
for loader in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
  if [ -n "$loader" ] && [ -x "$loader" ]; then exec "$loader" "$@"; fi
done
echo "wine64.sh: missing: Wine's 64-bit loader (/usr/lib/wine/wine64, package wine64), which scripts/setup.sh test windows-x64 installs" >&2
exit 127
