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
#   finished set-up, are made anew, each with its own words, and the run that makes one anew
#   has a display that is its keeper's and up;
# - a prefix the release before set up (its mark names no command, and Wine's own debugger
#   would hold a program that faults) is made anew with its words, and a program that faults
#   there then ends at once, told as a crash;
# - a launcher in a folder named outside ASCII, and one in a folder named with a quote, a
#   backslash, a percent sign and a byte that is not UTF-8, set the prefix up under the C
#   locale, and a program that faults there ends at once, told as a crash, under the C locale
#   and under C.UTF-8; the tree's own launcher then makes anew the prefix another launcher set
#   up, with its words, and tells a crash there;
# - a KILL to Wine's server as the set-up writes its registry (while reg add runs, and just
#   before it starts) fails the run within seconds with words that say so and that the
#   session's next first run makes the prefix anew, and leaves nothing running; so does a
#   server that goes by itself in that step (the run held from reg add's start until the
#   server's persistence has run out), with words that do not call it killed;
# - a prefix whose set-up was killed late (its registry never written out) is made anew, and
#   a KILL to Wine's server as soon as the prefix is stamped as set up leaves its registry
#   whole;
# - a start of Wine that fails (ended under the session's first run) is tried once more, and
#   the run keeps its display;
# - a Wine program of the prefix held stopped while that start fails is ended before the start
#   is tried once more;
# - a display of the user's own, started with the prefix exported, needing a cookie and given
#   to runs that are the session's first and last, stays up; runs given it without the
#   cookie, held stopped or once nobody holds it fail with words within seconds, which say
#   that without DISPLAY the run uses a display of its own (not to an attended run, which
#   shows its dialogs on the display given);
# - a run whose Wine server is ended under its host (held stopped, so that it cannot end by
#   itself) ends within 15 s with words; one whose host had finished (its report says so) when
#   its process was held and its server ended keeps the host's status and says what happened;
# - a display that ends before it starts fails the run with words within seconds, and leaves
#   nothing running; so does a display whose program (Xvfb) is not on PATH, the words saying
#   what the run needs and how to do without it;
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
# - every Wine program of the session (an ./ovhost run's host, a program started through
#   wine-run.sh) has its address space laid out the same on every start: the loader's heap
#   right above the loader, never where the kernel would put it at random, up to 1 GB above,
#   over the fixed addresses Wine then needs (once in a few thousand starts it ended Wine);
# - a Google Test program whose Wine server is ended under it (as the last run to leave ends
#   it) fails through wine-run.sh, whatever status Wine's loader gives.
# Every wait is for a state, bounded in time.
# Usage: OvhostFreshSession.sh <run.sh> <wine-run.sh> <build's prefix> <ovhost.exe> <format plug-in>
#        <file.vxl> <Google Test program> <scratch folder> <image.png> <press_dialog.exe>
#        <faulting program>
set -um  # each run in a process group of its own, which an interrupt is sent to
# The session has a display of its own: a prefix being made, and a run held stopped, never
# stand in the way of the windows other tests show.
unset DISPLAY
run=$1 wine_run=$2 build_prefix=$3 ovhost=$4 plugin=$5 vxl=$6 gtest=$7 folder=$8 image=$9 press_dialog=${10} faulting=${11}
tree="$folder/tree"
prefix="$tree/build/win64/wineprefix"
session="$tree/build/win64/wine-session"  # where Wine's server keeps its folder (its tmp)
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
# The processes of the scratch prefix: those with it in their environment (Wine's, and the
# session's display with its keeper), each with its command line; the user's own display of a
# row below left out.
user_display=none
prefix_processes() { processes_with "WINEPREFIX=$prefix" | grep -v "^$user_display "; }
end_prefix_processes() { local pid; for pid in $(prefix_processes | cut -d' ' -f1); do kill -KILL "$pid"; done; }
none_of_the_prefix() { [ -z "$(prefix_processes)" ]; }
# Whether a process of the prefix runs whose command line holds a text.
prefix_runs() { prefix_processes | grep -qF -- "$1"; }
# Whether the heap of process pid starts right above its program's image (its highest page),
# where the kernel puts it when it lays the process out the same on every start; at random it
# starts anywhere up to 1 GB above (the heap's start is the 47th field of its stat).
heap_above_image() {  # pid
  local image end start
  image=$(readlink "/proc/$1/exe") || return 1
  end=$(awk -v image="$image" '$6 == image { split($1, range, "-"); end = range[2] } END { print end }' "/proc/$1/maps")
  start=$(awk '{ sub(/.*\) /, ""); print $45 }' "/proc/$1/stat")
  [ -n "$end" ] && [ -n "$start" ] && [ $((16#$end)) -eq "$start" ]
}
# Whatever happens, nothing of the scratch session is left running: its server and its display.
leave_nothing() {
  local number pid
  WINEPREFIX="$prefix" TMPDIR="$session/tmp" timeout 60 wineserver -k 2>/dev/null
  read -r number pid _ 2>/dev/null <"$session/display" && kill "$pid" 2>/dev/null
  end_prefix_processes
  [ "$user_display" = none ] || kill -KILL "$user_display" 2>/dev/null
  rm -rf "$prefix"
}
trap leave_nothing EXIT
rm -rf "$folder"
mkdir -p "$tree/build/win64"
ln -s "$run" "$tree/run.sh"
ln -s "$(dirname "$ovhost")" "$tree/build/win64/plugins"
ln -s "$(dirname "$run")/build/tools" "$tree/build/tools"
# Built as it is: its last good build noted after all of it was in place (see run.sh).
: >"$tree/build/ovhost-built"
# The build's prefix, linked, not copied (hundreds of megabytes): Wine leaves the files of an
# up-to-date prefix as they are, but its registry files, which it writes in place when they
# have more than one link, are copied. Without the files the test programs running in the
# build's prefix have made there.
copy_prefix() {
  local file
  rm -rf "$prefix"
  cp -al "$build_prefix" "$prefix"
  for file in "$build_prefix"/*.reg; do cp --remove-destination "$file" "$prefix/"; done
  rm -f "$prefix"/drive_c/windows/temp/ov-run.*
}
copy_prefix
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
png_whole() { [ -f "$1" ] && [ "$(tail -c 8 "$1" | head -c 4)" = "IEND" ]; }
# Waits up to seconds for a run to end, killed when it does not; false then. Its exit status in
# $status either way.
await_run() {  # run, seconds
  local within=0
  wait_for "$2" ended "$1" || within=1
  ended "$1" || kill -KILL "$1"
  status=0
  wait "$1" || status=$?
  return $within
}
# The session's set-up step running under the run of process pid.
setting_up() { pgrep -P "$1" -f 'cmd /c exit' >/dev/null; }
# A run held in the session once it is in: ovlaunch's own program, which notes the display it
# was given in held-display. Its words in the file named.
held_run() {  # log
  rm -f "$folder/held-display"
  "$tree/build/tools/bin/ovlaunch" run "$prefix" -- sh -c 'printf %s "$DISPLAY" >"$0"; exec sleep 600' \
    "$folder/held-display" >"$1" 2>&1 &
  holder=$!
  holding() { pgrep -x -P $holder sleep >/dev/null; }
  wait_for 120 holding
}
end_held_run() {
  kill -TERM $holder
  wait $holder
}
# Whether process pid listens on the socket of X display number (by its path, or its abstract
# twin).
display_listens() {  # pid, number
  local inode
  for inode in $(awk -v p="/tmp/.X11-unix/X$2" '$8 == p || $8 == "@" p { print $7 }' /proc/net/unix); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}
# Whether display (":N") is the session's and up: the record names it and a keeper that runs
# with the session's mark, whose Xvfb listens on it.
session_display_is() {  # display
  local number keeper xvfb
  read -r number keeper _ 2>/dev/null <"$session/display" || return 1
  [ "$1" = ":$number" ] && ! ended "$keeper" && grep -qzxF "OVLAUNCH_DISPLAY_OF=$session" "/proc/$keeper/environ" || return 1
  xvfb=$(pgrep -x -P "$keeper" Xvfb) && display_listens "$xvfb" "$number"
}
info_works() {  # what it is, [seconds it may take]
  timeout -k 10 "${2:-120}" "$tree/run.sh" ovhost info "$plugin" >"$folder/info.log" 2>&1 &&
    grep -q "kind '8BIF'" "$folder/info.log" || { cat "$folder/info.log"; fail "$1 did not work${2:+ within $2 s}"; }
}

# A prefix not yet made, its first run interrupted while Wine makes it (its folders are there,
# its system's files not yet).
rm -rf "$prefix"
# (Before it, a run whose output lies in a folder Windows cannot be given, a link to a folder
# named with a byte that is not UTF-8, is refused with words before it makes the prefix or
# starts anything.)
mkdir -p "$folder/names/"$'\xff'
ln -s $'\xff' "$folder/names/lk"
said=$(cd "$folder/names" && "$tree/run.sh" ovhost save "$plugin" "$image" lk/out.vxl 2>&1)
status=$?
[ $status -eq 1 ] && [[ $said == *'where the name "lk" leads here, holds the byte 0xff'* ]] ||
  fail "a save into a link to a folder named with a byte that is not UTF-8 ended with status $status: $said"
[ ! -e "$prefix" ] && none_of_the_prefix && [ -z "$(ls -A "$folder/names/"$'\xff')" ] ||
  fail "a save refused for its names made the prefix, started Wine or wrote its file"
"$tree/run.sh" ovhost info "$plugin" >"$folder/first.log" 2>&1 &
making() { [ -d "$prefix/drive_c/windows/system32" ]; }
stop_at $! INT 30 making || fail "the first run of a prefix being made $why"
cat "$folder/first.log"
info_works "the run after the first run of a prefix was interrupted while Wine made it"
grep -q "was not set up to the end (its set-up was stopped): making it anew" "$folder/info.log" ||
  fail "the run after a stopped set-up did not say so: $(cat "$folder/info.log")"
# A prefix an older tree made: set up, without the mark. The run that makes it anew is held
# once it is in: its display is its keeper's and up.
copy_prefix
rm -f "$prefix/ov-prefix-set-up"
held_run "$folder/info.log" || fail "the run in a prefix an older tree made never started its program"
grep -q "was made without the mark of a finished set-up (by an earlier version of this tree): making it anew" \
  "$folder/info.log" && ! grep -q "was stopped" "$folder/info.log" ||
  fail "the run in a prefix an older tree made said: $(cat "$folder/info.log")"
session_display_is "$(cat "$folder/held-display")" ||
  fail "the run that made the prefix anew has the display '$(cat "$folder/held-display")', which is not its keeper's and up"
end_held_run

# A program that faults, run in the prefix by a launcher (under the environment given): it
# ends with a page fault's status within its bound, told as a crash. The bound is a minute: a
# debugger holding it would show as that.
faults_told() {  # what, launcher, [NAME=value...]
  local what=$1 launcher=$2 started=$SECONDS
  shift 2
  status=0
  env "$@" timeout -k 10 300 "$launcher" run "$prefix" --timeout 60 --wine -- "$faulting" >"$folder/crash.log" 2>&1 ||
    status=$?
  cat "$folder/crash.log"
  [ $status -eq 5 ] && grep -qF "faulting_program.exe crashed (its fault as Wine tells it is above); no debugger is started in this session, so it ended at once (status 5)" "$folder/crash.log" ||
    fail "$what ended with status $status after $((SECONDS - started)) s, not told as a crash"
}
moved="was set up by an earlier version of this tree, or where the tree was before it moved"
# A prefix the release before set up: its mark names no command, its registry has Wine's own
# debugger start on a fault (which holds the program), and it has no link to the launcher.
# (The prefix's files are the build's, linked: each is replaced, never written in place.)
copy_prefix
rm -f "$prefix/ov-prefix-set-up" "$prefix/drive_c/ovlaunch"
: >"$prefix/ov-prefix-set-up"
sed -i 's/^"Debugger"=.*/"Debugger"="winedbg --auto %ld %ld"/' "$prefix/system.reg"
grep -qxF '"Debugger"="winedbg --auto %ld %ld"' "$prefix/system.reg" || fail "the registry of the release before was not made"
faults_told "a program that faults in a prefix the release before set up" "$tree/build/tools/bin/ovlaunch"
grep -qF "$moved" "$folder/crash.log" || fail "the prefix the release before set up was not made anew with its words"

# Launchers in folders named outside ASCII, and with a quote, a backslash, a percent sign and
# a byte that is not UTF-8 (copies), each the first to run in the prefix, under the C locale:
# they set it up there, with the tree's folder in ASCII. A Debugger value that named the
# launcher's own path was garbled by the C locale's code page where it was written, and where
# Wine turned it back to start the launcher, or was left empty.
for place in тест 'q"b\c 100%'$'\xff'; do
  mkdir -p "$folder/$place"
  cp "$tree/build/tools/bin/ovlaunch" "$folder/$place/ovlaunch"
  for locale in C C.UTF-8; do
    faults_told "a program that faults under $locale, the prefix set up under C by a launcher in $place" \
      "$folder/$place/ovlaunch" LC_ALL=$locale
  done
done
faults_told "a program that faults in a prefix another launcher set up" "$tree/build/tools/bin/ovlaunch"
grep -qF "$moved" "$folder/crash.log" || fail "the prefix another launcher set up was not made anew with its words"

# A set-up whose Wine server is killed as it writes the registry: while reg add runs, and just
# before it starts, where reg add would start a server anew, without what the prefix's maker
# held (the run held stopped from the moment it has taken the status of Wine's start); and one
# whose server goes by itself in that step, nothing killed. Each run fails within seconds with
# words, and leaves nothing running; the run after them, the late set-up's below, makes the
# prefix anew.
kill_servers() { for pid in $(processes_with "WINEPREFIX=$prefix" wineserver | cut -d' ' -f1); do kill -KILL "$pid"; done; }
reg_add=""
registry_step() { reg_add=$(pgrep -P $killed -f 'reg(\.exe)? add' | head -n 1) && [ -n "$reg_add" ]; }
# The run and its reg add held stopped as soon as reg add is seen, so that neither goes past
# the moment while the servers are killed; reg add not stopped there had ended first, or was
# never seen before the run had stamped the prefix or ended (the machine busy): the moment was
# missed (2), and the run is tried again.
registry_step_or_past() { registry_step || [ -e "$prefix/ov-prefix-set-up" ] || ended $killed; }
kill_at_registry() {
  wait_for 120 registry_step_or_past || return 1
  [ -n "$reg_add" ] || return 2
  kill -STOP $killed $reg_add 2>/dev/null
  if [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$reg_add/stat" 2>/dev/null)" != T ]; then
    kill -CONT $killed
    return 2
  fi
  kill_servers
  kill -CONT $reg_add $killed
}
start=""
wine_starting() { start=$(pgrep -P $killed -f 'cmd /c' | head -n 1) && [ -n "$start" ]; }
start_ended() { [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$start/stat" 2>/dev/null)" = Z ]; }
kill_before_registry() {
  # The run held while Wine starts, until the start has ended; let go, it takes the start's
  # status at once, and is held again as soon as it has (the start's process gone).
  wait_for 120 wine_starting && kill -STOP $killed && wait_for 120 start_ended || return 1
  local until=$((${EPOCHREALTIME/./} + 10000000))
  kill -CONT $killed
  while [ -e "/proc/$start" ] && [ "${EPOCHREALTIME/./}" -lt $until ]; do :; done
  kill -STOP $killed
  # Held just before reg add as a rule; where the run came to it first (the machine busy), its
  # server is killed while reg add runs, which the set-up tells as ended under reg add once
  # reg add has talked to it.
  local held=0
  [ ! -e "/proc/$start" ] && kill_servers || held=1
  kill -CONT $killed
  return $held
}
no_server() { [ -z "$(processes_with "WINEPREFIX=$prefix" wineserver)" ]; }
# The run held as soon as reg add is seen, reg add let write its value and end, until the
# server has gone by itself (5 s after Wine's last program): nothing is killed, and the run
# looks at the server only then. reg add already gone when the run was held, or never seen:
# the run had looked, the moment was missed (2).
server_goes_by_itself() {
  wait_for 120 registry_step_or_past || return 1
  [ -n "$reg_add" ] || return 2
  kill -STOP $killed
  if [ ! -e "/proc/$reg_add" ]; then
    kill -CONT $killed
    return 2
  fi
  local gone=0
  wait_for 60 no_server || gone=2
  kill -CONT $killed
  return $gone
}
# Held as the start's process was gone but before the run had looked at the server after it
# (the machine busy), the run finds it gone while Wine started, starts Wine once more and makes
# the whole set-up: the moment was missed. Its bounds (platform/launcher/WineSession.cpp): two
# starts of 90 s, reg add 30 s, the write-out 40 s, one more start 30 s, and the host's run.
said_start_ended() { grep -q "Wine's server ended while Wine started" "$folder/killed.log"; }
settled() { ended $killed || said_start_ended; }
set_up_bound=400
setting_words="ovhost: Wine's prefix in $prefix could not be set up "
made_anew="; the prefix is not marked as set up, so the session's next first run makes it anew"
ended_under_reg_add="${setting_words}(Wine's server ended, killed or failed, while the set-up wrote its registry)$made_anew"
ended_not_under_reg_add="${setting_words}(Wine's server had ended before the set-up's registry step was done, not while the step's program talked to it: it ends by itself 5 s after Wine's last program, as when the set-up is held or slowed that long, unless it was killed)$made_anew"
ended_at_write_out="${setting_words}(Wine's server "
for moment in kill_at_registry kill_before_registry server_goes_by_itself; do
  for try in 1 2 3 4 5; do
    rm -f "$prefix"/*.reg "$prefix/ov-prefix-set-up"
    "$tree/run.sh" ovhost info "$plugin" >"$folder/killed.log" 2>&1 &
    killed=$!
    reached=0
    $moment || reached=$?
    # The run ends within seconds of its moment, or says at once that its start failed.
    if [ $reached -eq 0 ] && ! wait_for 30 settled; then
      fail "the run whose Wine server ended as it set the prefix up still runs 30 s on ($moment)"
      await_run $killed 0
    else
      [ $reached -ne 0 ] || ! said_start_ended || reached=2
      await_run $killed $set_up_bound || fail "the run still ran $set_up_bound s after its moment ($moment, try $try)"
    fi
    [ $reached -eq 2 ] || break
    echo "the moment was missed ($moment, try $try): trying again"
    wait_for 60 none_of_the_prefix
  done
  [ $reached -eq 0 ] || fail "the set-up never came to its registry, or went past it each time ($moment)"
  cat "$folder/killed.log"
  # A server killed under reg add's talk to it, or gone when reg add had ended (killed before
  # reg add reached it); or, on a busy machine, found so by the write-out (the run held only
  # after it had gone on, or reg add's server one started anew, which the kill did not reach),
  # which tells the prefix's maker as killed or failed. One that went by itself is never told
  # as killed.
  case $moment in
    kill_at_registry) grep -qxF -e "$ended_under_reg_add" -e "$ended_not_under_reg_add" "$folder/killed.log" ;;
    kill_before_registry)
      grep -qxF -e "$ended_under_reg_add" -e "$ended_not_under_reg_add" "$folder/killed.log" ||
        grep -F "$ended_at_write_out" "$folder/killed.log" | grep -F "killed or failed" | grep -qF "$made_anew" ;;
    *) grep -qxF "$ended_not_under_reg_add" "$folder/killed.log" && ! grep -q "killed or failed" "$folder/killed.log" ;;
  esac && [ $status -eq 1 ] ||
    fail "the run whose Wine server ended as it set the prefix up ended with status $status ($moment)"
  [ ! -e "$prefix/ov-prefix-set-up" ] || fail "the prefix whose Wine server ended as it was set up was marked as set up ($moment)"
  wait_for 60 none_of_the_prefix ||
    fail "processes of the prefix were left after the run whose Wine server ended ($moment): $(prefix_processes)"
done

# A set-up killed late: Wine made the prefix, but its server, killed by the next run, never
# wrote the registry out. The next run makes it anew; a KILL to Wine's server as soon as the
# prefix is stamped, which may fail that run, does not take the registry with it.
rm -f "$prefix"/*.reg "$prefix/ov-prefix-set-up"
: >"$session/prefix-being-set-up"
"$tree/run.sh" ovhost info "$plugin" >"$folder/late.log" 2>&1 &
late=$!
servers=""
stamped() {
  [ -e "$prefix/ov-prefix-set-up" ] && return 0
  servers=$(processes_with "WINEPREFIX=$prefix" wineserver | cut -d' ' -f1)
  return 1
}
wait_for 120 stamped || fail "the run after a set-up killed late never stamped the prefix"
for pid in $servers $(processes_with "WINEPREFIX=$prefix" wineserver | cut -d' ' -f1); do kill -KILL "$pid"; done
wait_for 120 ended $late || kill -KILL $late
wait $late
cat "$folder/late.log"
grep -q "was not set up to the end (its set-up was stopped): making it anew" "$folder/late.log" ||
  fail "the run after a set-up killed late did not make it anew"
wait_for 60 none_of_the_prefix || fail "processes of the prefix were left after the run after a late kill: $(prefix_processes)"
keys() { cat "$1" 2>/dev/null | grep -c '^\['; }
[ "$(keys "$prefix/system.reg")" -ge $(($(keys "$build_prefix/system.reg") * 9 / 10)) ] ||
  fail "the prefix made anew after a set-up killed late has a registry of $(keys "$prefix/system.reg") keys, the build's $(keys "$build_prefix/system.reg")"
# The value the set-up writes last, just before the stamp.
grep -A3 -F '[Software\\Wine\\X11 Driver]' "$prefix/user.reg" | grep -qxF '"Managed"="N"' ||
  fail "the prefix made anew after a set-up killed late lacks the set-up's last value in its registry"
info_works "the run in the prefix made anew after a set-up killed late"
! grep -q "making it anew" "$folder/info.log" || fail "the prefix made anew was made anew once more: $(cat "$folder/info.log")"
copy_prefix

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
# No Xvfb at all: a PATH with Wine's programs only.
mkdir -p "$folder/no-xvfb"
ln -sf "$(command -v wine)" "$(command -v wineserver)" "$folder/no-xvfb/"
PATH="$folder/no-xvfb" "$tree/build/tools/bin/ovlaunch" ovhost "$prefix" "$ovhost" info "$plugin" >"$folder/first.log" 2>&1 &
await_run $! 10 || fail "a run without Xvfb still runs 10 s on"
cat "$folder/first.log"
[ $status -eq 1 ] && grep -qxF "ovhost: the session's display needs Xvfb, which is not found on PATH: install it (Debian's package xvfb), or give the run a display with DISPLAY" "$folder/first.log" ||
  fail "a run without Xvfb ended with status $status and said: $(cat "$folder/first.log")"
wait_for 10 none_of_the_prefix || fail "a run without Xvfb left: $(prefix_processes)"

# A start of Wine that fails once: a stand-in for Wine's server whose first call, the session's
# first run's, ends the Wine start under it once it runs. The run tries once more and works,
# with the display it took.
# Its first call also leaves a Wine program of the prefix held stopped (a stand-in under the
# name of Wine's loader), which the start tried once more must not find: the next call, the
# start tried once more, notes whether it still runs.
mkdir -p "$folder/failing-start" "$folder/held-program"
cp "$(command -v sleep)" "$folder/held-program/wine64-preloader"
cat >"$folder/failing-start/wineserver" <<FAILING
#!/bin/bash
held=\$(cat "$folder/failing-start/held" 2>/dev/null)
if [ -n "\$held" ] && [ ! -e "$folder/failing-start/at-retry" ]; then
  if kill -0 "\$held" 2>/dev/null && [ "\$(awk '{ print \$3 }' "/proc/\$held/stat" 2>/dev/null)" != Z ]; then
    echo running >"$folder/failing-start/at-retry"
  else
    echo ended >"$folder/failing-start/at-retry"
  fi
fi
if mkdir "$folder/failing-start/once" 2>/dev/null; then
  "$folder/held-program/wine64-preloader" 600 </dev/null >/dev/null 2>&1 &
  held=\$!
  # Held once it runs the program (not yet this script's copy of itself before its exec).
  for _ in \$(seq 1 500); do
    [ "\$(readlink "/proc/\$held/exe")" = "$folder/held-program/wine64-preloader" ] && break
    sleep 0.01
  done
  kill -STOP "\$held"
  echo "\$held" >"$folder/failing-start/held"
  (
    for _ in \$(seq 1 1500); do
      for pid in \$(pgrep -f 'cmd /c exit'); do
        if grep -qzxF "WINEPREFIX=$prefix" /proc/\$pid/environ 2>/dev/null; then kill -KILL \$pid; exit; fi
      done
      sleep 0.02
    done
  ) </dev/null >/dev/null 2>&1 &
fi
exec "$(command -v wineserver)" "\$@"
FAILING
chmod +x "$folder/failing-start/wineserver"
PATH="$folder/failing-start:$PATH" held_run "$folder/retry.log" || fail "the run whose Wine start failed never started its program"
cat "$folder/retry.log"
grep -q "ending what it started and trying once more" "$folder/retry.log" ||
  fail "the run whose Wine start was ended did not try once more (the stand-in never ended it?)"
[ "$(cat "$folder/failing-start/at-retry" 2>/dev/null)" = ended ] ||
  fail "a Wine program held stopped while Wine's start failed was $(cat "$folder/failing-start/at-retry" 2>/dev/null || echo 'not looked at') when the start was tried once more"
session_display_is "$(cat "$folder/held-display")" ||
  fail "the run that started Wine once more has the display '$(cat "$folder/held-display")', which is not its keeper's and up"
[ "$(processes_with "OVLAUNCH_DISPLAY_OF=$session" 'keep-display' | wc -l)" -eq 1 ] ||
  fail "the session has other displays than its one: $(processes_with "OVLAUNCH_DISPLAY_OF=$session")"
end_held_run
wait_for 60 none_of_the_prefix || fail "processes of the prefix were left after the run that started Wine twice: $(prefix_processes)"

# A display of the user's own, started from a shell with the prefix exported, which takes only
# the cookie of the user's Xauthority, and given to runs that are the session's first and last.
# A number nobody holds, from the top: one another display takes meanwhile ends this Xvfb.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
listening() { display_listens $user_display "$number"; }
up_or_ended() { listening || ended $user_display; }
for number in $(seq 990 -1 900); do
  [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ] || continue
  : >"$folder/xauthority"
  xauth -q -f "$folder/xauthority" add ":$number" . "$cookie"
  WINEPREFIX="$prefix" Xvfb ":$number" -auth "$folder/xauthority" -nolisten tcp >/dev/null 2>&1 &
  user_display=$!
  wait_for 30 up_or_ended && listening && break
  kill -KILL $user_display 2>/dev/null
  wait $user_display
done
listening || fail "the user's own display never started"
# (the instrument tells a display's own socket from others)
! display_listens $user_display $((number + 1)) && ! display_listens $$ "$number" ||
  fail "display_listens sees a display that is not there"
given() {  # log, XAUTHORITY, [--attended]
  local started=$EPOCHREALTIME
  DISPLAY=":$number" XAUTHORITY=$2 timeout -k 5 60 "$tree/run.sh" ovhost ${3:-} about "$plugin" >"$folder/$1" 2>&1
  status=$?
  took=$(((${EPOCHREALTIME/./} - ${started/./}) / 1000))
  cat "$folder/$1"
}
given user-display.log "$folder/xauthority"
[ $status -eq 0 ] && grep -q 'dialog "About Orvanta 2"' "$folder/user-display.log" ||
  fail "a run given the user's own display with its cookie ended with status $status"
wait_for 10 none_of_the_prefix || fail "processes of the prefix were left after the run on the user's display: $(prefix_processes)"
! ended $user_display && listening && [ -e "/tmp/.X$number-lock" ] ||
  fail "the session's first and last run ended the user's own display, given to it"
refused() {  # what, words, [attended]
  [ $status -eq 1 ] && grep -qF "ovhost: the display :$number (DISPLAY) $2" "$folder/refused.log" && [ $took -lt 15000 ] ||
    fail "a run given $1 ended with status $status after $took ms"
  ! grep -q 'dialog' "$folder/refused.log" || fail "a run given $1 showed its dialog"
  if [ -z "${3:-}" ]; then
    grep -qF "; unset DISPLAY to let the run use a display of its own" "$folder/refused.log" ||
      fail "the words to a run given $1 do not say how to do without it"
  else
    ! grep -qF "unset DISPLAY" "$folder/refused.log" ||
      fail "an attended run given $1, which shows its dialogs there, was told to do without it"
  fi
}
given refused.log "$folder/no-such-xauthority"
refused "the user's display without its cookie" "does not answer: no X server holds it, or it refused this user"
kill -STOP $user_display
given refused.log "$folder/xauthority"
kill -CONT $user_display
refused "the user's display held stopped" "did not answer within 10 s"
kill -TERM $user_display
wait $user_display
user_display=none
given refused.log "$folder/xauthority"
refused "a display nobody holds" "does not answer: no X server holds it, or it refused this user"
given refused.log "$folder/xauthority" --attended
refused "a display nobody holds (attended)" "does not answer: no X server holds it, or it refused this user" attended
wait_for 10 none_of_the_prefix || fail "processes of the prefix were left after the runs refused their display: $(prefix_processes)"

# A run whose Wine server is ended under its host, in a session another run holds: the host,
# held stopped while it writes its picture, cannot end by itself.
held_run "$folder/holder.log" || fail "the session's holder never started its program"
mkdir -p "$folder/serverless"
"$tree/run.sh" ovhost open "$plugin" "$vxl" "$folder/serverless/out.png" --percent 800 --speed turbo \
  >"$folder/serverless.log" 2>&1 &
serverless=$!
wait_for 120 host_writing "$folder/serverless" && hold_run_host "$session" $serverless ||
  fail "the run whose server is to be ended never started writing"
# Beside it a run whose host had finished as its server ended: its report says so (the host
# writes its status last, a moment too short to catch, so the test writes it as the host
# would) while its process, held, is still on its way out.
"$tree/run.sh" ovhost info "$plugin" >"$folder/finished.log" 2>&1 &
finished=$!
wait_for 120 hold_run_host "$session" $finished || fail "the run whose host had finished never started its host"
printf 'status 0\0' >>"$session/runs/$finished/report"
for pid in $(processes_with "WINEPREFIX=$prefix" wineserver | cut -d' ' -f1); do kill -TERM "$pid"; done
await_run $serverless 15 || fail "a run whose Wine server was ended still runs 15 s on"
cat "$folder/serverless.log"
[ $status -eq 1 ] && grep -qF "ovhost: Wine's server of the session ($session) ended while the host ran" "$folder/serverless.log" ||
  fail "a run whose Wine server was ended ended with status $status"
await_run $finished 15 || fail "a run whose host had finished when its Wine server was ended still runs 15 s on"
cat "$folder/finished.log"
[ $status -eq 0 ] && grep -q "^ovhost: the host had finished (status 0), but its process was ended on its way out (status [0-9]*): Wine's server of the session ($session) ended under it$" "$folder/finished.log" &&
  ! grep -q "ended while the host ran" "$folder/finished.log" ||
  fail "a run whose host had finished when its Wine server was ended ended with status $status and said: $(cat "$folder/finished.log")"
end_held_run
wait_for 60 none_of_the_prefix || fail "processes of the prefix were left after the run whose server was ended: $(prefix_processes)"

# A host that does not end on the TERM of its time limit: held stopped, it is killed 10 s on.
cp "$vxl" "$folder/limited.png"
OVHOST_TIMEOUT=3 "$tree/run.sh" ovhost open "$plugin" "$vxl" "$folder/limited.png" --percent 800 --speed turbo \
  >"$folder/limited.log" 2>&1 &
limited=$!
wait_for 60 hold_run_host "$session" "$limited" || fail "the run with a time limit never started its host"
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
# (the instrument tells a heap put at random: this script's own sleep's)
sleep 60 &
randomized=$!
! heap_above_image $randomized || fail "heap_above_image finds the heap of a process laid out at random right above its image"
kill $randomized
heap_above_image "$held" || fail "the host of an ./ovhost run has its heap at random, not right above Wine's loader"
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
# The desktop the short run's host started, once it is also seen as the session's: a look at
# the session's desktops just after the run's was first seen has found none (3 of 7 loaded
# runs), with the one desktop there when looked at again.
short_desktop() {
  shown=$(processes_with "OVHOST_REPORT=Z:$session/runs/$short/report" 'explorer\.exe /desktop' | cut -d' ' -f1)
  [ -n "$shown" ] && [ "$shown" = "$(desktop)" ]
}
wait_for 60 short_desktop || fail "the desktop was not started by the short run's host (the test sees nothing then)"
dialog find "Orvanta 2 Save Options" || fail "the short run never showed its dialog"
DISPLAY=":$number" "$tree/run.sh" ovhost --attended --dialogs open "$plugin" "$vxl" "$folder/long-window.png" --dialog \
  >"$folder/long-window.log" 2>&1 &
long=$!
dialog find "Orvanta 2 Open Options" || fail "the long run never showed its dialog"
dialog press "Orvanta 2 Save Options" || fail "the short run's dialog could not be answered"
wait_for 60 ended $short || kill $short
wait $short || fail "the short run ended with status $?"
[ -n "$shown" ] && ! ended "$shown" ||
  fail "the short run's end ended the session's desktop (shown: $(echo $shown); now: $(echo $(desktop)))"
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
heap_above_image "$held" || fail "the program started through wine-run.sh has its heap at random, not right above Wine's loader"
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
