#!/bin/sh
# Runs a Windows test program under the 64-bit Wine loader in the build tree's own prefix,
# never longer than OV_WINE_TIMEOUT seconds (default 600): a dialog left open must not hang.
# Usage: wine-run.sh <wineprefix> <program> [args...]
WINEPREFIX="$1"; shift
export WINEPREFIX WINEDEBUG=-all
if [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=/usr/lib/wine/wine64
  exec timeout -k 10 "${OV_WINE_TIMEOUT:-600}" /usr/lib/wine/wine64 "$@"
fi
exec timeout -k 10 "${OV_WINE_TIMEOUT:-600}" wine "$@"
