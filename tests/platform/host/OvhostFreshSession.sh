#!/usr/bin/env bash
# A Wine session of its own: a scratch tree beside the build (its run.sh and plug-ins linked,
# its prefix a copy of the build's), so that its first run is the first of a session, apart
# from the session of the test run:
# - an interrupt (INT) to the process group of the first run of a prefix not yet made, while
#   Wine makes it, ends that run, and the next run works (the prefix half made is made anew);
# - an interrupt (INT, TERM, HUP) to the process group of the session's first run while it sets
#   the session up, as Ctrl-C does, ends that run within 5 s, and the next run works;
# - a KILL to the process group of the session's first run at several moments of Wine's boot
#   (its server up, its services starting, its desktop up), and the next run works in its
#   normal time: nothing the killed run left hangs it;
# - an INT or TERM to the process group of the session's first run while the session's display
#   starts (slow to start, as on a loaded machine) ends the run within 5 s, and leaves no
#   display of the session once it is over;
# - a KILL to the process group of the session's only run while its host works, and no run
#   after it: within 30 s no process of the prefix runs (Wine's server, its services, the
#   display);
# - a prefix whose set-up was stopped, and one an older tree made without the mark of a
#   finished set-up, are made anew, each with its own words;
# - a display that ends before it starts fails the run with words within seconds, and leaves
#   nothing running;
# - a host that does not end on the TERM of its time limit (held stopped) is killed 10 s on,
#   and the run says it was stopped at its limit, leaves the file it would have replaced as it
#   was and no temporary file;
# - a short run that ends beside a long one leaves the session's desktop, which the short
#   run's host started, and the long one's window working: the long run finishes;
# - a run waiting for the session's lock ends within 10 s of a TERM;
# - the session's first run under one TMPDIR, a second run under another beside it, the first
#   run's TMPDIR removed once it has ended, and a third run under a third works; Wine keeps
#   nothing in any of them, and once the last run has left no process of the prefix is left;
# - a Windows program started through cmake/wine-run.sh outlives an ./ovhost run beside it
#   that is the last of the session's runs to leave: the program is held stopped while the
#   run starts and ends, and must then finish its output;
# - a Google Test program whose Wine server is ended under it (as the last run to leave ends
#   it) fails through wine-run.sh, whatever status Wine's loader gives.
# Every wait is for a state, bounded in time.
# Usage: OvhostFreshSession.sh <run.sh> <wine-run.sh> <build's prefix> <ovhost.exe> <format plug-in>
#        <file.vxl> <Google Test program> <scratch folder> <image.png> <press_dialog.exe>
set -um  # each run in a process group of its own, which an interrupt is sent to
# The session has a display of its own: a prefix being made, and a run held stopped, never
# stand in the way of the windows other tests show.
unset DISPLAY
run=$1 wine_run=$2 build_prefix=$3 ovhost=$4 plugin=$5 vxl=$6 gtest=$7 folder=$8 image=$9 press_dialog=${10}
tree="$folder/tree"
prefix="$tree/build/win64/wineprefix"
session="$tree/build/win64/wine-session"  # where Wine's server keeps its folder (its tmp)
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
# The processes of the scratch prefix: those with it in their environment (Wine's, and the
# session's display with its keeper), each with its command line.
prefix_processes() { processes_with "WINEPREFIX=$prefix"; }
end_prefix_processes() { local pid; for pid in $(prefix_processes | cut -d' ' -f1); do kill -KILL "$pid"; done; }
none_of_the_prefix() { [ -z "$(prefix_processes)" ]; }
# Whether a process of the prefix runs whose command line holds a text.
prefix_runs() { prefix_processes | grep -qF -- "$1"; }
# Whatever happens, nothing of the scratch session is left running: its server and its display.
leave_nothing() {
  local number pid
  WINEPREFIX="$prefix" TMPDIR="$session/tmp" timeout 60 wineserver -k 2>/dev/null
  read -r number pid _ 2>/dev/null <"$session/display" && kill "$pid" 2>/dev/null
  end_prefix_processes
  rm -rf "$prefix"
}
trap leave_nothing EXIT
rm -rf "$folder"
mkdir -p "$tree/build/win64"
ln -s "$run" "$tree/run.sh"
ln -s "$(dirname "$ovhost")" "$tree/build/win64/plugins"
ln -s "$(dirname "$run")/build/tools" "$tree/build/tools"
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
png_whole() { [ -f "$1" ] && [ "$(tail -c 8 "$1" | head -c 4)" = "IEND" ]; }
# The session's set-up step running under the run of process pid.
setting_up() { pgrep -P "$1" -f 'cmd /c exit' >/dev/null; }
info_works() {  # what it is, [seconds it may take]
  timeout -k 10 "${2:-120}" "$tree/run.sh" ovhost info "$plugin" >"$folder/info.log" 2>&1 &&
    grep -q "kind '8BIF'" "$folder/info.log" || { cat "$folder/info.log"; fail "$1 did not work${2:+ within $2 s}"; }
}

# A prefix not yet made, its first run interrupted while Wine makes it (its folders are there,
# its system's files not yet).
rm -rf "$prefix"
"$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
making() { [ -d "$prefix/drive_c/windows/system32" ]; }
stop_at $! INT 30 making || fail "the first run of a prefix being made $why"
cat "$folder/first.log"
info_works "the run after the first run of a prefix was interrupted while Wine made it"
grep -q "was not set up to the end (its set-up was stopped): making it anew" "$folder/info.log" ||
  fail "the run after a stopped set-up did not say so: $(cat "$folder/info.log")"
# A prefix an older tree made: set up, without the mark.
rm -rf "$prefix"
cp -al "$build_prefix" "$prefix"
rm -f "$prefix"/drive_c/windows/temp/ov-run.* "$prefix/ov-prefix-set-up"
info_works "the run in a prefix an older tree made"
grep -q "was made without the mark of a finished set-up (by an earlier version of this tree): making it anew" \
  "$folder/info.log" && ! grep -q "was stopped" "$folder/info.log" ||
  fail "the run in a prefix an older tree made said: $(cat "$folder/info.log")"
rm -rf "$prefix"
cp -al "$build_prefix" "$prefix"
rm -f "$prefix"/drive_c/windows/temp/ov-run.*

for signal in INT TERM HUP; do
  "$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
  first=$!
  stop_at $first "$signal" 5 setting_up $first || fail "the session's first run, stopped while it sets the session up, $why"
  [ $status -gt 128 ] || fail "the session's first run ended with status $status after SIG$signal"
  cat "$folder/first.log"
done
info_works "the run after the interrupted ones"

# A KILL to the first run's process group at moments of Wine's boot: the next run, the
# session's first, ends what the killed one left and works in its normal time (seconds; a
# server left mid-boot would hang it for minutes).
for moment in wineserver services.exe "explorer.exe /desktop"; do
  wait_for 60 none_of_the_prefix || fail "processes of the prefix were left before the KILL at $moment: $(prefix_processes)"
  "$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
  first=$!
  booting() { prefix_runs "$moment"; }
  wait_for 120 booting || fail "Wine's boot never reached $moment"
  kill -KILL -- -$first
  wait $first
  info_works "the run after a KILL while Wine's boot was at $moment" 25
  ! grep -q "trying once more" "$folder/info.log" ||
    fail "the run after a KILL while Wine's boot was at $moment had to start Wine twice: $(cat "$folder/info.log")"
done

# An interrupt while the session's display starts: a display slow to start (a stand-in that
# waits before it starts Xvfb) is ended with the run, and none is left once the session is over.
mkdir -p "$folder/slow-display"
mkfifo "$folder/slow-display/hold"
cat >"$folder/slow-display/Xvfb" <<SLOW
#!/bin/sh
: >"$folder/slow-display/starting"
read -r _ <"$folder/slow-display/hold"
exec "$(command -v Xvfb)" "\$@"
SLOW
chmod +x "$folder/slow-display/Xvfb"
starting() { [ -e "$folder/slow-display/starting" ]; }
for signal in INT TERM; do
  wait_for 60 none_of_the_prefix || fail "processes of the prefix were left before SIG$signal: $(prefix_processes)"
  rm -f "$folder/slow-display/starting"
  PATH="$folder/slow-display:$PATH" "$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
  stop_at $! "$signal" 5 starting || fail "the session's first run, stopped while its display starts, $why"
  cat "$folder/first.log"
  wait_for 10 none_of_the_prefix ||
    fail "a display was left after SIG$signal while it started: $(prefix_processes)"
done
end_prefix_processes

# A display that ends before it starts (a stand-in that fails at once).
mkdir -p "$folder/dead-display"
printf '#!/bin/sh\nexit 1\n' >"$folder/dead-display/Xvfb"
chmod +x "$folder/dead-display/Xvfb"
PATH="$folder/dead-display:$PATH" "$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
first=$!
wait_for 10 ended $first || fail "a run whose display ended before it started still runs 10 s on"
ended $first || kill -KILL -- -$first
status=0
wait $first || status=$?
cat "$folder/first.log"
[ $status -eq 1 ] && grep -q "the session's display (Xvfb) ended before it told its number" "$folder/first.log" ||
  fail "a run whose display ended before it started ended with status $status and said: $(cat "$folder/first.log")"
wait_for 10 none_of_the_prefix || fail "a run whose display did not start left: $(prefix_processes)"

# A host that does not end on the TERM of its time limit: held stopped, it is killed 10 s on.
cp "$vxl" "$folder/limited.png"
OVHOST_TIMEOUT=3 "$tree/run.sh" ovhost open "$plugin" "$vxl" "$folder/limited.png" --percent 800 --speed turbo \
  >"$folder/limited.log" 2>&1 &
limited=$!
wait_for 60 has_run_host "$session" "$limited" || fail "the run with a time limit never started its host"
held=$(run_hosts "$session" "$limited")
[ -z "$held" ] || kill -STOP $held
wait_for 30 ended $limited || fail "the run with a time limit of 3 s, its host held, still runs 30 s on"
ended $limited || kill -KILL -- -$limited
status=0
wait $limited || status=$?
cat "$folder/limited.log"
[ $status -eq 124 ] && grep -q "ovhost: stopped after 3 s (set OVHOST_TIMEOUT for longer)" "$folder/limited.log" &&
  ! grep -q "ended before it finished" "$folder/limited.log" ||
  fail "the run stopped at its time limit ended with status $status and said: $(cat "$folder/limited.log")"
cmp -s "$folder/limited.png" "$vxl" || fail "the file a run stopped at its time limit would have replaced changed"
! compgen -G "$folder/~ov*" >/dev/null || fail "the run stopped at its time limit left $(ls "$folder"/~ov*)"

# A KILL to the group of the session's only run while its host works, and no run after it:
# Wine's server, its services and the display end by themselves.
"$tree/run.sh" ovhost open "$plugin" "$vxl" "$folder/unended.png" --percent 800 --speed turbo >"$folder/first.log" 2>&1 &
first=$!
wait_for 120 has_run_host "$session" "$first" || fail "the run to be killed never started its host"
kill -KILL -- -$first
wait $first
wait_for 30 none_of_the_prefix || fail "processes of the prefix ran 30 s after its only run was killed: $(prefix_processes)"

# A run waiting for the lock, which another holds, ends at once on a TERM.
flock "$session/lock" sleep 600 &
holder=$!
"$tree/run.sh" ovhost info "$plugin" >"$folder/waiting.log" 2>&1 &
waiting=$!
waits_for_lock() { grep -q "waiting for the Wine session" "$folder/waiting.log"; }
if wait_for 60 waits_for_lock; then
  kill -TERM $waiting
  wait_for 10 ended $waiting || fail "a run waiting for the session's lock still runs 10 s after SIGTERM"
else
  fail "the run never waited for the session's lock"
fi
ended $waiting || kill -KILL -- -$waiting
wait $waiting
kill -- -$holder 2>/dev/null
wait $holder

# The first run's TMPDIR goes while the session goes on.
mkdir -p "$folder/tA" "$folder/tB" "$folder/tC"
TMPDIR="$folder/tA" "$tree/run.sh" ovhost open "$plugin" "$vxl" "$folder/tmpdir.png" --percent 800 --speed turbo >"$folder/tA.log" 2>&1 &
held_run=$!
wait_for 120 host_writing "$folder" || fail "the run under tA never started writing"
held=$(host_process "$folder/tmpdir\.png")
[ -n "$held" ] && kill -STOP "$held" || fail "no host process to hold stopped"
TMPDIR="$folder/tB" info_works "a run under tB beside the first under tA"
[ -z "$held" ] || kill -CONT "$held"
status=0
wait $held_run || status=$?
cat "$folder/tA.log"
[ $status -eq 0 ] || fail "the run under tA ended with status $status"
[ -z "$(find "$folder/tA" "$folder/tB" -mindepth 1)" ] ||
  fail "a run kept files in its TMPDIR: $(find "$folder/tA" "$folder/tB" -mindepth 1)"
rm -rf "$folder/tA"
TMPDIR="$folder/tC" info_works "a run under tC once tA was gone"
[ -z "$(find "$folder/tC" -mindepth 1)" ] || fail "a run kept files in its TMPDIR: $(find "$folder/tC" -mindepth 1)"
wait_for 60 none_of_the_prefix || fail "processes of the prefix were left after the last run: $(prefix_processes)"

# A short run beside a long one, in a session held meanwhile: its desktop, gone, is started
# again by the short run's host (it inherits that run's environment; no other program of the
# session shows a window first). Each run waits in its dialog (attended: nobody answers but
# this test); the long one's is up when the short one is answered and ends. Then the desktop
# is still there, and the long run's dialog, answered, lets it finish.
# The desktop the session's set-up starts goes by itself about a second after Wine's last
# program; the test ends it if it is still there.
"$tree/build/tools/bin/ovlaunch" run "$prefix" -- sleep 600 &
keeping=$!
desktop() { processes_with "WINEPREFIX=$prefix" 'explorer\.exe /desktop' | cut -d' ' -f1; }
holding() { pgrep -x -P $keeping sleep >/dev/null; }
wait_for 120 holding || fail "the held session never started its program"
read -r number _ <"$session/display" || fail "the held session has no display"
for pid in $(desktop); do kill -KILL "$pid"; done
no_desktop() { [ -z "$(desktop)" ]; }
wait_for 10 no_desktop || fail "the session's desktop could not be ended for the test"
dialog() { "$tree/build/tools/bin/ovlaunch" run "$prefix" --timeout 120 --wine -- "$press_dialog" "$@"; }
DISPLAY=":$number" "$tree/run.sh" ovhost --attended --dialogs save "$plugin" "$image" "$folder/short.vxl" \
  >"$folder/short.log" 2>&1 &
short=$!
short_desktop() { [ -n "$(processes_with "OVHOST_REPORT=Z:$session/runs/$short/report" 'explorer\.exe /desktop')" ]; }
wait_for 60 short_desktop || fail "the desktop was not started by the short run's host (the test sees nothing then)"
shown=$(desktop)
dialog find "Orvanta 2 Save Options" || fail "the short run never showed its dialog"
DISPLAY=":$number" "$tree/run.sh" ovhost --attended --dialogs open "$plugin" "$vxl" "$folder/long-window.png" --dialog \
  >"$folder/long-window.log" 2>&1 &
long=$!
dialog find "Orvanta 2 Open Options" || fail "the long run never showed its dialog"
dialog press "Orvanta 2 Save Options" || fail "the short run's dialog could not be answered"
wait_for 60 ended $short || kill $short
wait $short || fail "the short run ended with status $?"
[ -n "$shown" ] && ! ended "$shown" || fail "the short run's end ended the session's desktop"
! ended $long || fail "the short run's end ended the long run"
dialog press "Orvanta 2 Open Options" || fail "the long run's dialog could not be answered after the short run ended"
wait_for 60 ended $long || kill $long
wait $long || fail "the long run, beside the short one when it ended, ended with status $?"
cat "$folder/short.log" "$folder/long-window.log"
grep -q "^saved .*short.vxl" "$folder/short.log" || fail "the short run saved nothing"
png_whole "$folder/long-window.png" || fail "the long run did not finish its output"
kill -TERM $keeping
wait $keeping
wait_for 60 none_of_the_prefix || fail "processes of the prefix were left after the held session: $(prefix_processes)"

# A program of the prefix started through wine-run.sh, stopped while an ./ovhost run comes
# and goes.
"$wine_run" "$prefix" "$ovhost" --unattended open "$plugin" "$vxl" "$folder/beside.png" --percent 800 --speed turbo \
  >"$folder/beside.log" 2>&1 &
beside=$!
wait_for 120 host_writing "$folder" || fail "the program started through wine-run.sh never started writing"
held=$(host_process "$folder/beside\.png")
[ -n "$held" ] && kill -STOP "$held" || fail "no host process to hold stopped"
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
WINEPREFIX="$prefix" TMPDIR="$session/tmp" timeout 60 wineserver -k
wait_for 60 ended $cut || kill -KILL -- -$cut
status=0
wait $cut || status=$?
cat "$folder/cut.log"
[ $status -ne 0 ] && grep -q "ended before it finished" "$folder/cut.log" ||
  fail "wine-run.sh did not fail a test program cut off (status $status)"
exit $failed
