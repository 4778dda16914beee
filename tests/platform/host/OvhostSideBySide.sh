#!/usr/bin/env bash
# ./ovhost runs side by side, as from two terminals or a script, through run.sh as a user runs
# them, under the Wine server and display of the test run, with TMPDIR in a folder named
# outside the system's code page (run.sh keeps the host's report there):
# - a save given names relative to the folder it is run in reads and writes there;
# - four runs at once (three opens and a save) each end with status 0 and an output that is
#   whole; the long open is held stopped while the other three start and end, so it is surely
#   mid-run when they end; the read runs under a TMPDIR of its own and shares the Wine server;
# - a save whose host process is killed (outright, or as by Ctrl-C, which leaves Wine's loader
#   with status 0) ends non-zero, leaves the file it would have replaced byte-identical and no
#   temporary file, in a folder named outside the system's code page and in one on drive C:.
#   The save waits in its options dialog (attended, nobody answers) when it is killed.
# Every wait is for a state, bounded in time.
# Usage: OvhostSideBySide.sh <run.sh> <format plug-in> <image.png> <scratch folder>
set -u
run=$1 plugin=$2 image=$3 folder=$4
rm -rf "$folder"
mkdir -p "$folder/тмп"
export TMPDIR="$folder/тмп"
# The killed saves wait in a dialog, which needs a display: without one the test takes the
# session's, and is in the session meanwhile.
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=../../../run.sh
  source "$run"  # the Wine session's functions; runs nothing
  set +e +o pipefail
  trap 'wine_session_leave' EXIT
  wine_session_join 1 || exit 1
fi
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

cp "$image" "$folder/camera.png"
(cd "$folder" && "$run" ovhost save "$plugin" camera.png camera.vxl) || fail "the save alone, named from its folder"

# Four runs at once.
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/long.png" --percent 400 >"$folder/long.log" 2>&1 &
long=$!
wait_for host_process long.png || fail "the long open's host process never came"
held=$(host_process long.png)
[ -z "$held" ] || kill -STOP "$held"
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/quarter.png" --percent 25 >"$folder/quarter.log" 2>&1 &
quarter=$!
mkdir -p "$folder/other-tmp"
TMPDIR="$folder/other-tmp" "$run" ovhost read "$plugin" "$folder/camera.vxl" "$folder/whole.png" \
  >"$folder/whole.log" 2>&1 &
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
# Wine keeps its server's folder under TMPDIR: a run under another one shares the session's.
! compgen -G "$folder/other-tmp/wine-*" >/dev/null ||
  fail "the read under another TMPDIR started a Wine server of its own ($(ls -d "$folder"/other-tmp/wine-*))"

# A save killed while its host process runs, into a folder named outside the system's code
# page (the temporary file's name must reach ./ovhost's clean-up as it is) and into one named
# by a drive of the prefix other than the root's.
# The file's name is this run's own: the drive is the same whichever tree runs the test.
keep=keep-$$.vxl
drive_c="$(dirname "$run")/build/win64/wineprefix/drive_c/ov-side-by-side"
rm -rf "$drive_c"
# signal | the folder here | the file as the save is given it
kills=("KILL|$folder/фото|$folder/фото/$keep" "INT|$folder/фото|$folder/фото/$keep"
  "KILL|$drive_c|C:\\ov-side-by-side\\$keep")
for k in "${kills[@]}"; do
  IFS='|' read -r signal kept named <<<"$k"
  mkdir -p "$kept"
  cp "$folder/camera.vxl" "$kept/$keep"
  rm -f "$kept"/*.tmp
  "$run" ovhost --attended --dialogs save "$plugin" "$folder/whole.png" "$named" >"$folder/killed.log" 2>&1 &
  save=$!
  # Started writing: a temporary file beside it, or the file itself touched.
  writing() { compgen -G "$kept/~*.tmp" >/dev/null || ! cmp -s "$kept/$keep" "$folder/camera.vxl"; }
  if wait_for writing && [ -n "$(host_process "$keep")" ]; then
    kill -"$signal" "$(host_process "$keep")"
  else
    fail "the save never started writing"
    kill "$save"
  fi
  status=0
  wait $save || status=$?
  cat "$folder/killed.log"
  [ $status -ne 0 ] || fail "a save killed with SIG$signal ended with status 0"
  cmp -s "$kept/$keep" "$folder/camera.vxl" || fail "the file a save killed with SIG$signal would have replaced changed"
  ! compgen -G "$kept/~*.tmp" >/dev/null || fail "a save killed with SIG$signal left $(ls "$kept"/~*.tmp)"
done
rm -rf "$drive_c"
exit $failed
