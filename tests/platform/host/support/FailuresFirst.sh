# A long test's words, failures first: everything it prints goes to a log, each failure is
# said at once on the test's own output as well, and a test that failed (or ended with a
# failing status, as on a shell error) ends by printing the whole log there. A runner that
# keeps only the head of a long output keeps what failed.
# Source it, then call failures_first with the log's path; report failures with fail.
failed=0

failures_first() {  # log
  failures_log=$1
  exec 3>&1 >"$failures_log" 2>&1
  trap failures_first_end EXIT
}

fail() {
  echo "FAIL: $*"
  echo "FAIL: $*" >&3
  failed=1
}

# Steps of the test's own to take at its end, before the log is told (each a command).
at_end=()

failures_first_end() {
  local status=$? step
  for step in "${at_end[@]}"; do eval "$step"; done
  [ "$failed" -eq 0 ] && [ "$status" -eq 0 ] && return
  echo "the test's words in full (kept in $failures_log):" >&3
  cat "$failures_log" >&3
}
