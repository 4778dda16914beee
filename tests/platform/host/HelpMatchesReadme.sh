#!/bin/sh
# The README shows ovhost's --help as it is: the lines between its two markers, less their
# four-space indent, are what --help prints.
#   HelpMatchesReadme.sh <README.md> <runner...> <ovhost.exe>
readme=$1
shift
shown=$(sed -n '/^<!-- ovhost --help -->$/,/^<!-- end of ovhost --help -->$/p' "$readme" | sed '1d;$d' | sed 's/^    //')
printed=$("$@" --help | tr -d '\r')
if [ -z "$shown" ]; then echo "FAIL: $readme has no ovhost --help block"; exit 1; fi
if [ "$shown" != "$printed" ]; then
  echo "FAIL: the README's ovhost --help differs from what ovhost --help prints:"
  printf '%s\n' "$shown" > "${TMPDIR:-/tmp}/readme-help.$$"
  printf '%s\n' "$printed" | diff "${TMPDIR:-/tmp}/readme-help.$$" -
  rm -f "${TMPDIR:-/tmp}/readme-help.$$"
  exit 1
fi
echo "the README shows ovhost --help as it prints it"
