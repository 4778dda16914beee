#!/usr/bin/env bash
# A Wine session of its own: a scratch tree beside the build (its run.sh and plug-ins linked,
# its prefix a copy of the build's), so that its first run is the first of a session, apart
# from the session of the test run:
# - an interrupt (INT, TERM, HUP) to the process group of the session's first run while it sets
#   the session up, as Ctrl-C does, ends that run within seconds, and the next run works;
# - a Windows program started through cmake/wine-run.sh outlives an ./ovhost run beside it
#   that is the last of the session's runs to leave: the program is held stopped while the
#   run starts and ends, and must then finish its output;
# - a Google Test program whose Wine server is ended under it (as the last run to leave ends
#   it) fails through wine-run.sh, whatever status Wine's loader gives.
# Every wait is for a state, bounded in time.
# Usage: OvhostFreshSession.sh <run.sh> <wine-run.sh> <build's prefix> <ovhost.exe> <format plug-in>
#        <file.vxl> <Google Test program> <scratch folder>
set -um  # each run in a process group of its own, which an interrupt is sent to
run=$1 wine_run=$2 build_prefix=$3 ovhost=$4 plugin=$5 vxl=$6 gtest=$7 folder=$8
tree="$folder/tree"
prefix="$tree/build/win64/wineprefix"
# Whatever happens, nothing of the scratch session is left running: its server, and its
# display when it has one (without DISPLAY).
leave_nothing() {
  local number pid
  WINEPREFIX="$prefix" timeout 60 wineserver -k 2>/dev/null
  read -r number pid _ 2>/dev/null <"$tree/build/win64/wine-session/display" && kill "$pid" 2>/dev/null
  rm -rf "$prefix"
}
trap leave_nothing EXIT
rm -rf "$folder"
mkdir -p "$tree/build/win64"
ln -s "$run" "$tree/run.sh"
ln -s "$(dirname "$ovhost")" "$tree/build/win64/plugins"
# Linked, not copied (hundreds of megabytes): Wine replaces a registry file by renaming a new
# one over it and leaves the rest of an up-to-date prefix as it is.
cp -al "$build_prefix" "$prefix"
# without the files the test programs running in the build's prefix have made there
rm -f "$prefix"/drive_c/windows/temp/ov-run.*
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# Waits up to a number of seconds for a condition (a command), checking every 20 ms.
wait_for() {  # seconds, command...
  local tries=$(($1 * 50))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.02
  done
}
png_whole() { [ -f "$1" ] && [ "$(tail -c 8 "$1" | head -c 4)" = "IEND" ]; }
# The session's set-up step running under the run of process pid.
setting_up() { pgrep -P "$1" -f 'cmd /c exit' >/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
info_works() {  # what it is
  timeout -k 10 120 "$tree/run.sh" ovhost info "$plugin" >"$folder/info.log" 2>&1 && grep -q "kind '8BIF'" "$folder/info.log" ||
    { cat "$folder/info.log"; fail "$1 did not work"; }
}

for signal in INT TERM HUP; do
  "$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
  first=$!
  if wait_for 120 setting_up $first; then
    kill -"$signal" -- -$first
    wait_for 30 ended $first || fail "the session's first run still runs 30 s after SIG$signal"
  else
    fail "the session's first run never set the session up"
  fi
  ended $first || kill -KILL -- -$first
  status=0
  wait $first || status=$?
  [ $status -gt 128 ] || fail "the session's first run ended with status $status after SIG$signal"
  cat "$folder/first.log"
done
info_works "the run after the interrupted ones"

# A program of the prefix started through wine-run.sh, stopped while an ./ovhost run comes
# and goes.
"$wine_run" "$prefix" "$ovhost" --unattended open "$plugin" "$vxl" "$folder/beside.png" --percent 400 \
  >"$folder/beside.log" 2>&1 &
beside=$!
# Wine's loader, which soon shows the program's own command line (not wine-run.sh's).
host_process() { pgrep -f "^([^ ]*wine[^ ]* )?[^ ]*ovhost\.exe .*$folder/beside\.png" | head -n 1; }
has_host() { [ -n "$(host_process)" ]; }
wait_for 120 has_host || fail "the program started through wine-run.sh never came"
held=$(host_process)
[ -z "$held" ] || kill -STOP "$held"
info_works "the ./ovhost run beside a program started through wine-run.sh"
[ -z "$held" ] || kill -CONT "$held"
status=0
wait $beside || status=$?
cat "$folder/beside.log"
[ $status -eq 0 ] || fail "the program started through wine-run.sh ended with status $status"
png_whole "$folder/beside.png" || fail "the program started through wine-run.sh did not finish its output"

# The test program runs its tests over and over until its server is ended, once it has
# started them (it made the file wine-run.sh gives it).
"$wine_run" "$prefix" "$gtest" --gtest_repeat=-1 --gtest_brief=1 >/dev/null 2>"$folder/cut.log" &
cut=$!
started() { compgen -G "$prefix/drive_c/windows/temp/ov-run.*" >/dev/null; }
wait_for 120 started || fail "the test program never started its tests"
WINEPREFIX="$prefix" timeout 60 wineserver -k
wait_for 60 ended $cut || kill -KILL -- -$cut
status=0
wait $cut || status=$?
cat "$folder/cut.log"
[ $status -ne 0 ] && grep -q "ended before it finished" "$folder/cut.log" ||
  fail "wine-run.sh did not fail a test program cut off (status $status)"
exit $failed
