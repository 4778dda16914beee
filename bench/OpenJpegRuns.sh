# shellcheck shell=bash
# Sourced by the scripts that measure a benchmark program against OpenJPEG's tools: the
# check that a tool is installed, a work folder removed on exit, our program's CSV and the
# wall time of the tools.

# tool program [arguments...]: leaves with a message when the OpenJPEG tool is not
# installed; else a work folder in WORK, and the program's CSV in $WORK/ours.csv beside the
# PGM/PPM copies it writes of the images it measures.
run_ours() {
  command -v "$1" >/dev/null || { echo "$1 missing (package libopenjp2-tools)" >&2; exit 1; }
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  local program=$2
  shift 2
  "$program" --pnm "$WORK" "$@" > "$WORK/ours.csv"
}

best_seconds() {  # command...: the smallest wall time of three runs
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.6f", ns / 1e9 }'
}
