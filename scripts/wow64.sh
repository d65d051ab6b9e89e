#!/bin/sh
# wow64.sh PROGRAM.exe [ARGUMENTS]: runs a 32-bit Windows program under 64-bit
# Wine in its WoW64 mode, with Wine's own 32-bit DLLs that scripts/setup.sh
# unpacked from Debian's libwine:i386 into the cache (nothing is installed).
# Use a prefix of its own (WINEPREFIX): its first start builds it, in 6-14 s.
set -eu
installs="which scripts/setup.sh test windows-x86 installs"
version=$(dpkg-query -W -f='${Version}' libwine:amd64 2>/dev/null) ||
  { echo "wow64.sh: missing: Wine (package wine64), $installs" >&2; exit 127; }
cache=${QUOREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorel}
dlls=$cache/libwine-i386-$version/usr/lib/i386-linux-gnu/wine
if [ ! -d "$dlls/i386-windows" ]; then
  echo "wow64.sh: missing: Wine's 32-bit DLLs in $dlls, $installs" >&2
  exit 127
fi
export WINEDLLPATH="$dlls"
export WINEDEBUG="${WINEDEBUG:--all}"
exec "$(dirname "$0")/wine64.sh" "$@"
