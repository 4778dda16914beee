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
# The host processes of the ./ovhost run of process run in the session's folder: those with the
# run's report in their environment that run ovhost.exe (Wine's desktop, which a host may
# start, inherits the environment too, and is the session's). What their command lines show
# does not matter.
run_hosts() {  # session folder, run's process
  local file pid
  for file in $(grep -lzxF -- "OVHOST_REPORT=Z:$1/runs/$2/report" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q 'ovhost\.exe' && echo "$pid"
  done
}
# Whether a process has ended (a zombie counts as ended).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
