#!/bin/sh
# wow64.sh PROGRAM.exe [ARGUMENTS]: runs a 32-bit Windows program under 64-bit
# Wine in its WoW64 mode, with Wine's own 32-bit DLLs that scripts/setup.sh
# unpacked from Debian's libwine:i386 into the cache (nothing is installed).
# Use a prefix of its own (WINEPREFIX): its first start builds it, in 6-14 s.
set -eu
cache=${QUOREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorel}
version=$(dpkg-query -W -f='${Version}' libwine:amd64)
dlls=$cache/libwine-i386-$version/usr/lib/i386-linux-gnu/wine
if [ ! -d "$dlls/i386-windows" ]; then
  echo "wow64.sh: no 32-bit Wine DLLs in $dlls; run scripts/setup.sh" >&2
  exit 2
fi
export WINEDLLPATH="$dlls"
export WINEDEBUG="${WINEDEBUG:--all}"
exec /usr/lib/wine/wine64 "$@"
