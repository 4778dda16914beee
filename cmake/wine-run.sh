#!/bin/sh
# Runs a Windows test program under the 64-bit Wine loader in the build tree's own prefix,
# never longer than OV_WINE_TIMEOUT seconds (default 600): a dialog left open must not hang.
# A program that ends with a failure status is named with its status: one that dies before
# it prints anything would otherwise leave its test's log empty.
# Usage: wine-run.sh <wineprefix> <program> [args...]
WINEPREFIX="$1"; shift
export WINEPREFIX WINEDEBUG=-all
loader=wine
if [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=/usr/lib/wine/wine64
  loader=/usr/lib/wine/wine64
fi
timeout -k 10 "${OV_WINE_TIMEOUT:-600}" "$loader" "$@"
status=$?
[ $status -eq 0 ] || printf 'wine-run: %s ended with status %d\n' "$1" $status >&2
exit $status
