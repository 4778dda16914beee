#!/usr/bin/env bash
# Runs a Windows test program under the 64-bit Wine loader in the build tree's own prefix,
# never longer than OV_WINE_TIMEOUT seconds (default 600): a dialog left open must not hang.
# The program joins the prefix's Wine session as ./ovhost's runs do (ovlaunch, see
# platform/launcher/WineSession.h), so that the last run to leave, which ends Wine, never ends
# it mid-run; without DISPLAY it takes the session's display.
# A program that ends with a failure status is named with its status: one that dies before
# it prints anything would otherwise leave its test's log empty (the launcher then tells when
# it ended and Wine's own lines of the run: its errors and the modules its loader loaded). A
# Google Test program that did not finish fails even when Wine's loader ends with status 0,
# as a program ended from outside may.
# Usage: wine-run.sh <wineprefix> <program> [args...]
prefix=$1
shift
launcher="$(dirname "${BASH_SOURCE[0]}")/../build/tools/bin/ovlaunch"
# Google Test makes this file when it starts and removes it when it has finished. It lies in
# the prefix's own drive: the program opens it through the system code page.
unfinished=$(mktemp -u "$prefix/drive_c/windows/temp/ov-run.XXXXXX")
status=0
TEST_PREMATURE_EXIT_FILE="C:\\windows\\temp\\${unfinished##*/}" \
  "$launcher" run "$prefix" --timeout "${OV_WINE_TIMEOUT:-600}" --wine -- "$@" || status=$?
if [ -e "$unfinished" ]; then
  rm -f "$unfinished"
  printf 'wine-run: %s ended before it finished\n' "$1" >&2
  [ $status -ne 0 ] || status=1
fi
[ $status -eq 0 ] || printf 'wine-run: %s ended with status %d\n' "$1" $status >&2
exit $status
