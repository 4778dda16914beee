# Sourced by the ovhost scripts, whose every wait is for a state, bounded in time:
# wait_for <seconds> <command...> waits up to that many seconds (of the clock, however long
# each try takes) for the command to succeed, trying it every 20 ms; false when it never did.
# Beside it, the host states they wait for.
wait_for() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
# Whether a host process is writing an output in folder: one of its temporary files there has
# bytes in it. A Wine process held stopped only then holds nothing other programs on its
# display wait for (stopped while it starts or shows a window, it may).
host_writing() { find "$1" -maxdepth 1 -name '~ov*.tmp' -size +0 2>/dev/null | grep -q .; }
# The host process of a run writing to a name (a pattern): Wine's loader, which soon shows the
# program's own command line (not the timeout around it, nor run.sh's or wine-run.sh's).
host_process() { pgrep -f "^([^ ]*wine[^ ]* )?[^ ]*ovhost\.exe .*$1" | head -n 1; }
# The processes with an entry ("NAME=value") in their environment whose command line holds a
# pattern (a regular expression; every one when none), one a line: "<pid> <command line>".
processes_with() {  # entry, [pattern]
  local file pid line
  for file in $(grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
    [[ $line =~ ${2:-.} ]] && echo "$pid $line"
  done
}
# The host processes of the ./ovhost run of process run in the session's folder: those with the
# run's report in their environment that run ovhost.exe (Wine's desktop, which a host may
# start, inherits the environment too, and is the session's). What their command lines show
# beside that does not matter.
run_hosts() { processes_with "OVHOST_REPORT=Z:$1/runs/$2/report" 'ovhost\.exe' | cut -d' ' -f1; }  # session, run
# Whether that run has a host process, and whether it has none.
has_run_host() { [ -n "$(run_hosts "$1" "$2")" ]; }  # session, run
no_run_host() { [ -z "$(run_hosts "$1" "$2")" ]; }    # session, run
# Holds that run's host processes stopped, once it has any (their numbers in $held); false
# while it has none. Waited for, it holds a host at its start, before it makes any file.
hold_run_host() { held=$(run_hosts "$1" "$2") && [ -n "$held" ] && kill -STOP $held; }  # session, run
# Stops a run (a process group of its own) at a state: once the state command holds (within
# 120 s) sends the signal to the run's group and waits up to seconds for the run to end. False,
# with why in $why, when the state never came or the run outlived the bound (it is killed
# then); the run's exit status in $status either way.
stop_at() {  # run, signal, seconds, state command...
  local run=$1 signal=$2 seconds=$3
  shift 3
  why="" status=0
  if ! wait_for 120 "$@"; then
    why="never came to the state it was to be stopped at ($*)"
  else
    kill -"$signal" -- -"$run"
    wait_for "$seconds" ended "$run" || why="still ran $seconds s after SIG$signal"
  fi
  ended "$run" || kill -KILL -- -"$run"
  wait "$run" || status=$?
  [ -z "$why" ]
}
# Whether a process has ended (a zombie counts as ended).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
