# Sourced by the ovhost scripts, whose every wait is for a state, bounded in time:
# wait_for <seconds> <command...> waits up to that many seconds for the command to succeed,
# trying it every 20 ms; false when it never did. Beside it, the host states they wait for.
wait_for() {
  local tries=$(($1 * 50))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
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
