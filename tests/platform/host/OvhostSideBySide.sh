#!/usr/bin/env bash
# ./ovhost runs side by side, as from two terminals or a script, through run.sh as a user runs
# them, under the Wine server and display of the test run, with TMPDIR in a folder named
# outside the system's code page:
# - a save given names relative to the folder it is run in reads and writes there;
# - a save under the C locale, and saves under TMPDIRs whose names Windows cannot take, end
#   with status 0;
# - saves at once to one output (two and four), and opens of an input replaced by rename
#   meanwhile, are never refused, and leave one whole picture each;
# - four runs at once (three opens and a save) each end with status 0 and an output that is
#   whole; the long open is held stopped (while it writes its picture) while the other three
#   start and end, so it is surely mid-run when they end; the read runs under a TMPDIR of its
#   own and shares the Wine server;
# - a save whose host process is killed (outright, or as by Ctrl-C, which leaves Wine's loader
#   with status 0) ends non-zero, leaves the file it would have replaced byte-identical and no
#   temporary file, in a folder named outside the system's code page and in one on drive C:.
#   The save waits in its options dialog (attended, nobody answers) when it is killed;
# - a KILL to a run's whole process group, and one to the run's own process alone, leave no
#   host process of the run and the file it would have replaced as it was; the run's files in
#   the session do not outlast the next run;
# - a save and an export killed the moment their first temporary file appears (the host's, or
#   the one the launcher makes for the export plug-in; for an export that may be the check of
#   its file's folder, made and removed at once, the export going on to its end meanwhile),
#   through the run's whole process group and through the host alone, leave none after the
#   next run, and the file they would have replaced old or new, whole;
# - an open of a Lab file into three channel files, killed as the old files' second names
#   appear and as the first new file has taken its name (the launcher held in that system call
#   meanwhile), through the run's whole process group and through the host alone: after the
#   next run no second name is left and the three are all old or all new; the host killed
#   alone, the run names the three files its launcher put in place; killed with its launcher
#   as the first new file has taken its name, and the user's moves before the next run (a file
#   written in place, removed and made anew, an old one removed, the set placed by another
#   run), a name the user changed holds what the user left there, the others are all old or
#   all new, and no second name is left;
# - a save whose host is sent a fault as it waits for its launcher, which has just put its
#   file in place, ends with status 1 and says the file is in place;
# - a file whose name was led elsewhere while its host wrote it is refused where it takes its
#   name: the run ends with status 1 and the gate's words, says it wrote nothing, and the file
#   the name now leads to stays as it was;
# - a program of the session that faults (a test program run as ctest runs it, as it is and
#   with user32 loaded; a host whose plug-in faults halfway through writing its file) ends its
#   run within seconds, non-zero and told as a crash, with no debugger of the prefix and
#   nothing of the run left running, the file the host would have replaced as it was and no
#   temporary file; a test program whose child faults and which then ends with status 3 by
#   itself is told so, not as crashed, and one that fails with status 3 or 5 without a fault
#   is not told as crashed;
# - a TERM to a run's process group, while its host works and while it writes its picture,
#   ends the run within 5 s, leaves no host process of the run, the file it would have
#   replaced as it was and no temporary file;
# - ./ovhost reached through a link (and a link to that link) from another folder runs, from
#   a third folder, as it does in the tree;
# - no run keeps a file in its TMPDIR, and none says anything of the shell's own.
# Every wait is for a state, bounded in time.
# Usage: OvhostSideBySide.sh <run.sh> <format plug-in> <image.png> <scratch folder> <probe plug-in>
#        <faulting program> <lab.vxl>
set -u
run=$1 plugin=$2 image=$3 folder=$4 probe=$5 faulting=$6 lab=$7
tree=$(dirname "$run")
prefix="$tree/build/win64/wineprefix"
session="$tree/build/win64/wine-session"
# The killed saves wait in a dialog, which needs a display: without one the test runs in the
# session, on its display.
if [ -z "${DISPLAY:-}" ]; then
  exec "$tree/build/tools/bin/ovlaunch" run "$prefix" -- bash "${BASH_SOURCE[0]}" "$@"
fi
outright=""
rm -rf "$folder"
mkdir -p "$folder/тмп"
export TMPDIR="$folder/тмп"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
# Width and height of a PNG (its header), and whether it ends with its end chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
png_whole() { [ -f "$1" ] && [ "$(tail -c 8 "$1" | head -c 4)" = "IEND" ] && [ "$(png_size "$1")" = "$2" ]; }

cp "$image" "$folder/camera.png"
(cd "$folder" && "$run" ovhost save "$plugin" camera.png camera.vxl) || fail "the save alone, named from its folder"
# The host's files are named in ASCII whatever the locale and TMPDIR.
for tmp in "$folder/тмп" "$folder/q\"*." "$folder/line"$'\n'"break"; do
  mkdir -p "$tmp"
  TMPDIR=$tmp LC_ALL=C "$run" ovhost save "$plugin" "$image" "$folder/c-locale.vxl" ||
    fail "a save under the C locale with TMPDIR $tmp ended with status $?"
  cmp -s "$folder/c-locale.vxl" "$folder/camera.vxl" || fail "the save with TMPDIR $tmp differs from the one alone"
done

# Four runs at once.
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/long.png" --percent 800 --speed turbo >"$folder/long.log" 2>&1 &
long=$!
wait_for 120 host_writing "$folder" || fail "the long open never started writing"
held=$(host_process long.png)
[ -n "$held" ] && kill -STOP "$held" || fail "no host process to hold stopped"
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
png_whole "$folder/long.png" 4096x4096 || fail "long.png is not a whole 4096 x 4096 PNG"
png_whole "$folder/quarter.png" 128x128 || fail "quarter.png is not a whole 128 x 128 PNG"
png_whole "$folder/whole.png" 512x512 || fail "whole.png is not a whole 512 x 512 PNG"
cmp -s "$folder/again.vxl" "$folder/camera.vxl" || fail "again.vxl differs from the same save made alone"

# Saves at once to one output, two and four, and opens of an input that another program
# replaces by rename meanwhile (as an editor or a sync tool saves): the name means one file to
# Windows and to this system all along, so none is refused, and each output is one whole
# picture.
for runs in 2 4; do
  pids=()
  for ((n = 0; n < runs; ++n)); do
    "$run" ovhost save "$plugin" "$image" "$folder/one.vxl" >"$folder/one-$n.log" 2>&1 &
    pids+=($!)
  done
  for n in "${!pids[@]}"; do
    wait "${pids[$n]}" || fail "save $n of $runs at once to one output ended with status $?: $(cat "$folder/one-$n.log")"
  done
  cmp -s "$folder/one.vxl" "$folder/camera.vxl" || fail "the output of $runs saves at once is not the picture saved alone"
done
cp "$folder/camera.vxl" "$folder/moving.vxl"
(while [ ! -e "$folder/stop-moving" ]; do
  cp "$folder/camera.vxl" "$folder/moving.part" && mv -f "$folder/moving.part" "$folder/moving.vxl"
done) &
mover=$!
for n in 1 2 3; do
  "$run" ovhost open "$plugin" "$folder/moving.vxl" "$folder/moved-$n.png" --percent 25 >"$folder/moved.log" 2>&1 ||
    fail "open $n of an input replaced meanwhile ended with status $?: $(cat "$folder/moved.log")"
  png_whole "$folder/moved-$n.png" 128x128 || fail "moved-$n.png, opened from an input replaced meanwhile, is not a whole 128 x 128 PNG"
done
touch "$folder/stop-moving"
wait $mover

# A save killed while its host process runs, into a folder named outside the system's code
# page (the temporary file's name must reach ./ovhost's clean-up as it is) and into one named
# by a drive of the prefix other than the root's, once in a letter case of its own (which
# Windows finds: the clean-up must be told the folder's own).
# The file's name is this run's own: the drive is the same whichever tree runs the test.
keep=keep-$$.vxl
drive_c="$(dirname "$run")/build/win64/wineprefix/drive_c/ov-side-by-side"
rm -rf "$drive_c"
# signal | the folder here | the file as the save is given it
kills=("KILL|$folder/фото|$folder/фото/$keep" "INT|$folder/фото|$folder/фото/$keep"
  "KILL|$drive_c|C:\\ov-side-by-side\\$keep" "KILL|$drive_c|c:\\OV-Side-By-Side\\$keep")
for k in "${kills[@]}"; do
  IFS='|' read -r signal kept named <<<"$k"
  mkdir -p "$kept"
  cp "$folder/camera.vxl" "$kept/$keep"
  rm -f "$kept"/*.tmp
  "$run" ovhost --attended --dialogs save "$plugin" "$folder/whole.png" "$named" >"$folder/killed.log" 2>&1 &
  save=$!
  # Started writing: a temporary file beside it, or the file itself touched.
  writing() { compgen -G "$kept/~*.tmp" >/dev/null || ! cmp -s "$kept/$keep" "$folder/camera.vxl"; }
  if wait_for 120 writing && [ -n "$(host_process "$keep")" ]; then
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

# A KILL to a run's whole process group (as kill -9 %1 or a supervisor sends), and one to the
# run's own process alone, while its host process runs: no host of the run is left, and the
# file it would have replaced stays as it was.
for target in group run; do
  cp "$folder/camera.vxl" "$folder/kept-$target.png"
  set -m
  "$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/kept-$target.png" --percent 400 >"$folder/killed.log" 2>&1 &
  job=$!
  set +m
  if wait_for 120 has_run_host "$session" "$job"; then
    if [ $target = group ]; then
      # The session's lock held meanwhile: no other run (of other tests too) joins and clears
      # the killed run's files before they are looked at below.
      exec 7>>"$session/lock"
      flock 7
      kill -KILL -- -$job
      outright=$job
    else
      kill -KILL "$job"
    fi
  else
    fail "the open killed through its $target never started its host"
  fi
  status=0
  wait $job || status=$?
  cat "$folder/killed.log"
  [ $status -ne 0 ] || fail "the open killed through its $target ended with status 0"
  # The host goes with its run (a moment for the system to take it down).
  wait_for 5 no_run_host "$session" "$job" || fail "the host of the open killed through its $target runs on after it"
  cmp -s "$folder/kept-$target.png" "$folder/camera.vxl" || fail "the file the open killed through its $target would have replaced changed"
  if [ $target = group ]; then
    # Its files stay in the session (the test's instrument for the check below).
    [ -e "$session/runs/$outright/report" ] || fail "the run killed outright left no report in $session/runs/$outright"
    exec 7>&-
  fi
done

# A TERM to a run's process group (as a supervisor sends) while its host works, and while it
# writes its picture, ends the run within 5 s; no host of the run is left, the file it would
# have replaced stays as it was, and no temporary file is left.
mkdir -p "$folder/term"
for moment in works writes; do
  cp "$folder/camera.vxl" "$folder/term/kept-$moment.png"
  set -m
  "$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/term/kept-$moment.png" --percent 1600 --speed turbo \
    >"$folder/term.log" 2>&1 &
  job=$!
  set +m
  state=(has_run_host "$session" "$job")
  [ $moment = works ] || state=(host_writing "$folder/term")
  stop_at $job TERM 5 "${state[@]}" || fail "a run whose process group was sent TERM while its host $moment $why"
  cat "$folder/term.log"
  [ $status -eq 143 ] || fail "a run stopped with TERM while its host $moment ended with status $status, not 143"
  wait_for 5 no_run_host "$session" "$job" || fail "the host of a run stopped with TERM while it $moment runs on after it"
  cmp -s "$folder/term/kept-$moment.png" "$folder/camera.vxl" ||
    fail "the file a run stopped with TERM while its host $moment would have replaced changed"
  ! compgen -G "$folder/term/~*" >/dev/null || fail "a run stopped with TERM while its host $moment left $(ls "$folder/term"/~*)"
done

# Runs killed the moment their first temporary file appears, whichever made it: a save's own
# file, and an export's (the check of its file's folder, then the plug-in's file, which the
# launcher makes for it), killed through the run's whole process group (the launcher too, so
# that the session's next run is left to remove it) and through the host alone (its run
# removes it): after the next run none is left, and the file the run would have replaced is
# as it was.
appeared() { compgen -G "$1/~ov*" >/dev/null; }
# Waits for a state trying it without a pause, up to seconds: the moment a file appears.
at_once() {  # seconds, command...
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1; done
}
cp "$image" "$folder/appear.png"
# The FIF file the export makes, to tell a whole new one by.
mkdir -p "$folder/appear/reference"
"$run" ovhost export "$(dirname "$plugin")/../Fractal/fractal.8be" "$folder/appear.png" "$folder/appear/reference" \
  >"$folder/appear.log" 2>&1 || fail "the export of the picture alone ended with status $?: $(cat "$folder/appear.log")"
for command in save export; do
  for target in group host; do
    into="$folder/appear/$command-$target"
    mkdir -p "$into"
    cp "$folder/camera.vxl" "$into/appear.vxl"
    printf OLD >"$into/appear.fif"
    args=(save "$plugin" "$folder/appear.png" "$into/appear.vxl")
    [ $command = save ] || args=(export "$(dirname "$plugin")/../Fractal/fractal.8be" "$folder/appear.png" "$into")
    set -m
    "$run" ovhost "${args[@]}" >"$folder/appear.log" 2>&1 &
    job=$!
    set +m
    if at_once 120 appeared "$into"; then
      # The host is the run's child: Wine's loader running ovhost.exe.
      if [ $target = group ]; then kill -KILL -- -$job; else pkill -KILL -P $job -f 'ovhost\.exe'; fi
    else
      fail "the $command killed as its temporary file appeared never made one"
    fi
    status=0
    wait $job || status=$?
    "$run" ovhost info "$plugin" >/dev/null || fail "the run after a $command killed as its file appeared ended with status $?"
    ! appeared "$into" || fail "a $command killed through its $target as its temporary file appeared left $(ls -A "$into")"
    # The save writes the very file it would replace (the picture saved alone).
    cmp -s "$into/appear.vxl" "$folder/camera.vxl" &&
      { [ "$(cat "$into/appear.fif")" = OLD ] || cmp -s "$into/appear.fif" "$folder/appear/reference/appear.fif"; } ||
      fail "a $command killed through its $target as its temporary file appeared left the file it would have replaced neither old nor new"
  done
done

# An open of a Lab file into three channel files killed in the launcher's placing of them, as
# the old files' second names appear (the launcher held in the system call that makes them)
# and as the first new file has taken its name (held in the next rename): after the next run
# the three are all old or all new, and no second name is left. Killed through the run's
# whole process group, the launcher goes with it and the next run finishes the set; through
# the host alone, the launcher finishes it itself.
new_channels() { for n in 1 2 3; do png_whole "$1/o.$n.png" 10x6 || return 1; done; }
old_channels() { for n in 1 2 3; do printf "OLD $n" | cmp -s - "$1/o.$n.png" || return 1; done; }
# The user's moves between a killed run and the next: the members each changes and what it
# leaves there ("": no file; THEIRS: another run's files). Another run places the set after
# the kill: it is started before, and held stopped at its start until then; it finishes the
# killed run's set as it leaves, its own files in place.
user_moves=("none||" "o.1 written in place|1|MINE" "o.1 removed and made anew|1|MINE" "o.2 removed|2|"
  "the set placed by another run|1 2 3|THEIRS")
before_kill() {  # move
  other=""
  [ "$1" = "the set placed by another run" ] || return 0
  "$run" ovhost open "$plugin" "$lab" "$into/o.png" >"$folder/other.log" 2>&1 &
  other=$!
  wait_for 120 hold_run_host "$session" "$other" || fail "another run's host never started"
}
user_move() {  # move
  case $1 in
    "o.1 written in place") printf MINE 1<>"$into/o.1.png" && truncate -s 4 "$into/o.1.png" ;;
    "o.1 removed and made anew") rm "$into/o.1.png" && printf MINE >"$into/o.1.png" ;;
    "o.2 removed") rm "$into/o.2.png" ;;
    "the set placed by another run")
      [ -z "$held" ] || kill -CONT $held
      wait "$other" || fail "another run placing the set ended with status $?: $(cat "$folder/other.log")"
      ;;
  esac
}
for moment in "link,linkat|second names" "rename,renameat,renameat2|first in place"; do
  IFS='|' read -r call what <<<"$moment"
  for target in group host; do
    for user_move in "${user_moves[@]}"; do
      IFS='|' read -r move members left <<<"$user_move"
      # The user's moves follow a kill of the whole run at its first rename only.
      [ "$move" = none ] || [ "$target-${call%%,*}" = group-rename ] || continue
      into="$folder/channels/${call%%,*}-$target-${move// /-}"
      mkdir -p "$into"
      for n in 1 2 3; do printf "OLD $n" >"$into/o.$n.png"; done
      before_kill "$move"
      set -m
      "$run" ovhost open "$plugin" "$lab" "$into/o.png" >"$folder/channels.log" 2>&1 &
      job=$!
      set +m
      tracer=""
      if wait_for 120 has_run_host "$session" "$job"; then
        # The launcher, held in each such call for 20 s once it makes it.
        strace -qq -o /dev/null -e trace="$call" -e inject="$call":delay_exit=20000000 -p "$job" &
        tracer=$!
      fi
      seen() { [ "${call%%,*}" = link ] && compgen -G "$into/~ov*.old" >/dev/null || { [ "${call%%,*}" = rename ] && png_whole "$into/o.1.png" 10x6; }; }
      if [ -n "$tracer" ] && wait_for 120 seen; then
        # The instrument: held there, the set is half made.
        if [ "${call%%,*}" = rename ]; then
          printf "OLD 2" | cmp -s - "$into/o.2.png" || fail "the launcher was not held after the first channel file took its name"
        fi
        if [ $target = group ]; then kill -KILL -- -"$job"; else pkill -KILL -P "$job" -f 'ovhost\.exe'; fi
        # The launcher let go: a launcher that lives on finishes the set at once.
        kill "$tracer"
      else
        fail "the open into channel files never came to its $what"
        kill -KILL -- -"$job"
      fi
      status=0
      wait "$job" || status=$?
      [ -z "$tracer" ] || { kill "$tracer" 2>/dev/null; wait "$tracer" 2>/dev/null; }
      cat "$folder/channels.log"
      # The launcher lived on and put the three in place: the run names them.
      if [ $target = host ] && ! grep -qF "after it had written $into/o.1.png, $into/o.2.png, $into/o.3.png" "$folder/channels.log"; then
        fail "an open whose host was killed at its $what did not name the three files its launcher put in place"
      fi
      user_move "$move" || fail "the user's move ($move) failed"
      # What the user left (another run's channel files whole), for the check below.
      mine=()
      for n in $members; do
        if [ "$left" = THEIRS ]; then
          png_whole "$into/o.$n.png" 10x6 && cp "$into/o.$n.png" "$folder/theirs.$n" || fail "another run's o.$n.png is not whole"
        fi
        mine+=("$n")
      done
      "$run" ovhost info "$plugin" >/dev/null || fail "the run after an open killed at its $what ended with status $?"
      ! compgen -G "$into/~ov*" >/dev/null || fail "an open killed through its $target at its $what, then $move, left $(ls -A "$into")"
      untouched=""
      for n in 1 2 3; do
        if [[ " ${mine[*]} " == *" $n "* ]]; then
          case $left in
            "") [ ! -e "$into/o.$n.png" ] || fail "o.$n.png, which the user removed ($move), came back" ;;
            THEIRS) cmp -s "$folder/theirs.$n" "$into/o.$n.png" || fail "another run's o.$n.png did not stay ($move)" ;;
            *) [ "$(cat "$into/o.$n.png")" = "$left" ] || fail "o.$n.png, which the user changed ($move), holds $(head -c 8 "$into/o.$n.png" | tr -c '[:print:]' .)" ;;
          esac
        else
          untouched+=" $n"
        fi
      done
      # The others all old or all new.
      olds=0 news=0
      for n in $untouched; do
        printf "OLD $n" | cmp -s - "$into/o.$n.png" && olds=$((olds + 1))
        png_whole "$into/o.$n.png" 10x6 && news=$((news + 1))
      done
      count=$(wc -w <<<"$untouched")
      [ $olds -eq "$count" ] || [ $news -eq "$count" ] ||
        fail "an open killed through its $target at its $what, then $move, left the others ($untouched) neither all old nor all new: $(head -c 8 "$into"/o.*.png | tr -c '[:print:]\n' .)"
    done
  done
done

# A save whose host is sent a fault as it waits for its launcher's answer, the launcher held
# just after it has put the file in place: Wine gives the fault to the host's read, which
# fails; the run ends with status 1 and says the file is in place all the same.
mkdir -p "$folder/unheard"
printf OLD >"$folder/unheard/saved.vxl"
"$run" ovhost save "$plugin" "$image" "$folder/unheard/saved.vxl" >"$folder/unheard.log" 2>&1 &
job=$!
tracer=""
if wait_for 120 has_run_host "$session" "$job"; then
  strace -qq -o /dev/null -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:delay_exit=20000000 -p "$job" &
  tracer=$!
fi
placed() { cmp -s "$folder/unheard/saved.vxl" "$folder/camera.vxl"; }
if [ -n "$tracer" ] && wait_for 120 placed && host=$(run_hosts "$session" "$job") && [ -n "$host" ]; then
  kill -SEGV $host
else
  fail "the save whose host was to be sent a fault never put its file in place"
fi
[ -z "$tracer" ] || { kill "$tracer" 2>/dev/null; wait "$tracer" 2>/dev/null; }
status=0
wait $job || status=$?
cat "$folder/unheard.log"
[ $status -eq 1 ] || fail "a save whose host was sent a fault as its file was placed ended with status $status, not 1"
grep -qF "ovhost: $folder/unheard/saved.vxl is in place all the same" "$folder/unheard.log" ||
  fail "a save whose host was sent a fault as its file was placed did not say the file is in place"
placed || fail "the file of a save whose host was sent a fault as it was placed is not the new one"

# A file whose name is led elsewhere while its host writes it (held stopped meanwhile) is
# refused where it takes its name, with the gate's words; the run ends with status 1, says it
# wrote nothing, and the file the name now leads to stays as it was.
mkdir -p "$folder/led"
printf ELSEWHERE >"$folder/led/elsewhere.png"
"$run" ovhost open "$plugin" "$folder/camera.vxl" "$folder/led/out.png" --percent 400 >"$folder/led.log" 2>&1 &
job=$!
if wait_for 120 host_writing "$folder/led" && held=$(host_process led/out.png) && [ -n "$held" ]; then
  kill -STOP "$held"
  ln -s elsewhere.png "$folder/led/out.png"
  kill -CONT "$held"
else
  fail "the open into led/ never started writing"
fi
status=0
wait $job || status=$?
cat "$folder/led.log"
[ $status -eq 1 ] || fail "an open whose name was led elsewhere meanwhile ended with status $status, not 1"
grep -q "cannot write $folder/led/out.png: it changed while its file was written" "$folder/led.log" ||
  fail "an open whose name was led elsewhere meanwhile did not say so"
! grep -q "^wrote " "$folder/led.log" || fail "an open whose name was led elsewhere meanwhile said it wrote"
[ "$(cat "$folder/led/elsewhere.png")" = ELSEWHERE ] || fail "the file the name was led to changed"
! compgen -G "$folder/led/~ov*" >/dev/null || fail "an open whose name was led elsewhere left $(ls -A "$folder/led")"

# A program that faults ends its run at once, told as a crash: a test program as ctest runs
# it (as it is, and with user32 loaded, where Wine would ask first), and a host whose plug-in
# faults halfway through writing its file. A test program whose child faults and which then
# ends with status 3 by itself is told as that, not as crashed; one that fails with status 3
# or 5 without a fault is not told as crashed at all. The runs' own bounds are a minute: a
# debugger holding the program, or a question nobody answers, would show as that.
debuggers() { processes_with "WINEPREFIX=$prefix" 'winedbg' | grep -v ' ovlaunch '; }
ended_within() {  # what, seconds taken, status wanted ("-": any failure), status, log, words (!: not said)...
  local what=$1 took=$2 wanted=$3 status=$4 log=$5 words
  shift 5
  cat "$log"
  [ "$took" -lt 30 ] || fail "$what ended $took s after it started"
  if [ "$wanted" = - ]; then
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$what ended with status $status"
  else
    [ "$status" -eq "$wanted" ] || fail "$what ended with status $status, not $wanted"
  fi
  for words in "$@"; do
    if [ "${words:0:1}" = '!' ]; then
      ! grep -qF -- "${words:1}" "$log" || fail "$what said: ${words:1}"
    else
      grep -qF -- "$words" "$log" || fail "$what did not say: $words"
    fi
  done
  [ -z "$(debuggers)" ] || fail "$what left a debugger: $(debuggers)"
}
mkdir -p "$folder/crash"
fault="wine: Unhandled page fault on write access to 0000000000000000"
crashed="faulting_program.exe crashed (its fault as Wine tells it is above); no debugger is started in this session, so it ended at once"
# its arguments | what | status | words
programs=(
  "|a test program that faults|5|$fault|$crashed (status 5)"
  "user32|a test program that faults with user32 loaded|5|USER32 loaded|$fault|$crashed (status 5)"
  "child|a test program whose child faults, ending with status 3|3|$fault|faulting_program.exe ended with status 3; a process it started crashed (its fault as Wine tells it is above); no debugger is started in this session, so it ended at once|!faulting_program.exe crashed"
  "exit 3|a test program that fails with status 3 without a fault|3|!crashed"
  "exit 5|a test program that fails with status 5 without a fault|5|!crashed"
)
for row in "${programs[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  read -r -a arguments <<<"${fields[0]}"
  started=$SECONDS status=0
  OV_WINE_TIMEOUT=60 "$tree/cmake/wine-run.sh" "$prefix" "$faulting" "${arguments[@]}" >"$folder/crash.log" 2>&1 || status=$?
  ended_within "${fields[1]}" $((SECONDS - started)) "${fields[2]}" $status "$folder/crash.log" "${fields[@]:3}"
done
cp "$folder/camera.vxl" "$folder/crash/kept.vxl"
started=$SECONDS status=0
(cd "$(dirname "$probe")" && OVHOST_TIMEOUT=60 OV_PROBE_SCENARIO=fault-writing \
  "$run" ovhost save "./$(basename "$probe")" "$folder/whole.png" "$folder/crash/kept.vxl") >"$folder/crash.log" 2>&1 ||
  status=$?
ended_within "a host whose plug-in faults" $((SECONDS - started)) - $status "$folder/crash.log" \
  "ovhost: the host crashed (Wine: Unhandled page fault on write access to 0000000000000000 at address " \
  "); no debugger is started in this session, so it ended at once" "its output was not written"
cmp -s "$folder/crash/kept.vxl" "$folder/camera.vxl" || fail "the file a host that crashed would have replaced changed"
! compgen -G "$folder/crash/~ov*" >/dev/null || fail "a host that crashed left $(ls -A "$folder/crash")"
# (Wine's desktop, which the host may have started with its environment, is the session's.)
[ -z "$(processes_with OV_PROBE_SCENARIO=fault-writing 'ovhost\.exe')" ] ||
  fail "a host that crashed left processes: $(processes_with OV_PROBE_SCENARIO=fault-writing 'ovhost\.exe')"

# The files of the run killed outright do not outlast the next run (here, the one after it).
"$run" ovhost info "$plugin" >/dev/null || fail "the run after the killed ones ended with status $?"
[ ! -e "$session/runs/$outright" ] || fail "the files of a killed run outlasted the next run: $(ls -A "$session/runs/$outright")"

# ./ovhost through links from another folder, run from a third.
mkdir -p "$folder/bin" "$folder/elsewhere"
ln -s "$tree/ovhost" "$folder/bin/ovhost"
ln -s "$folder/bin/ovhost" "$folder/bin/ovhost-again"
for link in ovhost ovhost-again; do
  (cd "$folder/elsewhere" && "../bin/$link" info "$plugin") >"$folder/linked.log" 2>&1 ||
    fail "./ovhost through the link bin/$link ended with status $?: $(cat "$folder/linked.log")"
  grep -q "kind '8BIF'" "$folder/linked.log" || fail "./ovhost through the link bin/$link said: $(cat "$folder/linked.log")"
done

# Nothing in any caller's TMPDIR, and nothing of the shell's own said.
leftovers=$(find "$folder/тмп" "$folder/other-tmp" "$folder/q\"*." "$folder/line"$'\n'"break" -mindepth 1)
[ -z "$leftovers" ] || fail "runs kept files in their TMPDIR: $leftovers"
! grep -E "run\.sh: line|write error|No such file" "$folder"/*.log || fail "a run said something of the shell's own"
exit $failed
