#!/usr/bin/env bash
# ./ovhost runs side by side, as from two terminals or a script, through run.sh as a user runs
# them, under the Wine server and display of the test run:
# - four runs at once (three opens and a save) each end with status 0 and an output that is
#   whole; the long open is held stopped while the other three start and end, so it is surely
#   mid-run when they end;
# - a save whose host process is killed (outright, or as by Ctrl-C, which leaves Wine's loader
#   with status 0) ends non-zero, leaves the file it would have replaced byte-identical and no
#   temporary file. The save waits in its options dialog (attended, nobody answers) when it
#   is killed.
# Every wait is for a state, bounded in time.
# Usage: OvhostSideBySide.sh <run.sh> <format plug-in> <image.png> <scratch folder>
set -u
run=$1 plugin=$2 image=$3 folder=$4
rm -rf "$folder"
mkdir -p "$folder"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The host process of the run writing to name: Wine's loader, which soon shows the program's
# own command line (not the timeout around it, nor run.sh).
host_process() { pgrep -f "^([^ ]*wine[^ ]* )?[^ ]*ovhost\.exe .*$1" | head -n 1; }
# Waits up to 120 s for a condition (a command), checking every 20 ms.
wait_for() {
  local tries=6000
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.02
  done
}
# Width and height of a PNG (its header), and whether it ends with its end chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
png_whole() { [ -f "$1" ] && [ "$(tail -c 8 "$1" | head -c 4)" = "IEND" ] && [ "$(png_size "$1")" = "$2" ]; }

"$run" ovhost save "$plugin" "$image" "$folder/camera.vxl" || fail "the save alone"

# Four runs at once.
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/long.png" --percent 400 >"$folder/long.log" 2>&1 &
long=$!
wait_for host_process long.png || fail "the long open's host process never came"
held=$(host_process long.png)
[ -z "$held" ] || kill -STOP "$held"
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/quarter.png" --percent 25 >"$folder/quarter.log" 2>&1 &
quarter=$!
"$run" ovhost read "$plugin" "$folder/camera.vxl" "$folder/whole.png" >"$folder/whole.log" 2>&1 &
whole=$!
"$run" ovhost save "$plugin" "$image" "$folder/again.vxl" >"$folder/again.log" 2>&1 &
again=$!
for run_pid in $quarter $whole $again; do
  wait $run_pid || fail "a short run ended with status $?"
done
[ -z "$held" ] || kill -CONT "$held"
wait $long || fail "the long open, mid-run when the others ended, ended with status $?"
cat "$folder"/long.log "$folder"/quarter.log "$folder"/whole.log "$folder"/again.log
png_whole "$folder/long.png" 2048x2048 || fail "long.png is not a whole 2048 x 2048 PNG"
png_whole "$folder/quarter.png" 128x128 || fail "quarter.png is not a whole 128 x 128 PNG"
png_whole "$folder/whole.png" 512x512 || fail "whole.png is not a whole 512 x 512 PNG"
cmp -s "$folder/again.vxl" "$folder/camera.vxl" || fail "again.vxl differs from the same save made alone"

# A save killed while its host process runs, into a folder named outside the system's code
# page (the temporary file's name must reach ./ovhost's clean-up as it is).
kept="$folder/фото"
mkdir -p "$kept"
for signal in KILL INT; do
  cp "$folder/camera.vxl" "$kept/keep.vxl"
  rm -f "$kept"/*.tmp
  "$run" ovhost --attended --dialogs save "$plugin" "$folder/whole.png" "$kept/keep.vxl" >"$folder/killed.log" 2>&1 &
  save=$!
  # Started writing: a temporary file beside it, or the file itself touched.
  writing() { compgen -G "$kept/~*.tmp" >/dev/null || ! cmp -s "$kept/keep.vxl" "$folder/camera.vxl"; }
  if wait_for writing && [ -n "$(host_process keep.vxl)" ]; then
    kill -"$signal" "$(host_process keep.vxl)"
  else
    fail "the save never started writing"
    kill "$save"
  fi
  status=0
  wait $save || status=$?
  cat "$folder/killed.log"
  [ $status -ne 0 ] || fail "a save killed with SIG$signal ended with status 0"
  cmp -s "$kept/keep.vxl" "$folder/camera.vxl" || fail "the file a save killed with SIG$signal would have replaced changed"
  ! compgen -G "$kept/~*.tmp" >/dev/null || fail "a save killed with SIG$signal left $(ls "$kept"/~*.tmp)"
done
exit $failed
