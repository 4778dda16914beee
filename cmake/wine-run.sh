#!/bin/sh
# Runs a Windows test program under the 64-bit Wine loader in the build tree's own prefix.
# Usage: wine-run.sh <wineprefix> <program> [args...]
WINEPREFIX="$1"; shift
export WINEPREFIX WINEDEBUG=-all
if [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=/usr/lib/wine/wine64
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine "$@"
