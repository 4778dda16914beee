#!/usr/bin/env bash
# The project's commands:
#   ./run.sh test    set up, build the native, win64 and win32 builds (and the fuzz targets),
#                    run every test (native under sanitizers, win64 under Wine); non-zero on failure
#   ./run.sh demo    set up, build the stand-in host and the format plug-in, save and reopen the
#                    sample images as VXL through them; ends with the table and a verdict
#   ./run.sh bench   set up, build the benchmarks (unsanitized, in build/bench) and the Windows
#                    ones, and run them all (the FIF benchmark compares with JPEG through cjpeg
#                    and djpeg, the codec ones with OpenJPEG)
#   ./run.sh ovhost [--attended] <ovhost arguments>
#                    the stand-in host under Wine, set up as it needs (see ./ovhost)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

PACKAGES=(
  cmake ninja-build g++ make pkg-config
  googletest libbenchmark-dev zlib1g-dev libstb-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  libz-mingw-w64-dev
  wine wine64 xvfb xauth
  clang libclang-rt-14-dev
  libopenjp2-tools
  libjpeg-turbo-progs
)

log() { printf '\n== %s\n' "$*"; }

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # Never wine32: the 32-bit loader cannot run here and the wine wrapper would prefer it.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure() {  # dir, cmake arguments...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/build/$dir" -G Ninja "$@" >/dev/null
}
configure_and_build() {  # dir, cmake arguments...
  configure "$@"
  cmake --build "$ROOT/build/$1" -j "$JOBS"
}

build_native() {
  log "native build (tests under AddressSanitizer and UndefinedBehaviorSanitizer)"
  configure_and_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_SANITIZE=ON -DOV_BENCH=OFF -DOV_DEBUG_INFO=lines
}
# The benchmarks in a tree of their own, without sanitizers: their figures are the product's
# speed. Only the benchmark programs and what they link are built.
build_bench() {
  log "benchmark build (native, optimised, no sanitizers)"
  configure bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_SANITIZE=OFF -DOV_BENCH=ON -DOV_DEBUG_INFO=none
  quiet_build bench bench/all
}
# Targets of a configured build; the compiler's progress goes to build/<dir>/build.log and
# is shown only when the build fails.
quiet_build() {  # dir, targets...
  local dir=$1; shift
  if ! cmake --build "$ROOT/build/$dir" -j "$JOBS" --target "$@" >"$ROOT/build/$dir/build.log" 2>&1; then
    tail -n 40 "$ROOT/build/$dir/build.log"
    echo "the build failed; all of its output is in build/$dir/build.log" >&2
    return 1
  fi
}
# The win64 build's settings, for the whole build and for some of its targets alike.
WIN64_SETTINGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_DEBUG_INFO=none
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake")
# Only the named targets of the win64 build.
build_win64_targets() {
  configure win64 "${WIN64_SETTINGS[@]}"
  quiet_build win64 "$@"
}
build_win64() {
  log "win64 build (MinGW-w64 x86_64)"
  configure_and_build win64 "${WIN64_SETTINGS[@]}"
}
build_win32() {
  log "win32 build (MinGW-w64 i686: the libraries, DLLs, plug-ins and programs, compiled and linked only)"
  configure_and_build win32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_DEBUG_INFO=none -DOV_TESTS=OFF -DOV_RUN_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-i686.cmake"
}
build_fuzz() {
  log "fuzz targets (clang, libFuzzer)"
  configure_and_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_DEBUG_INFO=lines -DOV_FUZZ=ON -DOV_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

run_native_tests() {
  log "native tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$ROOT/build/native" --output-on-failure -j "$JOBS"
}

# One 24-bit X display for the Windows tests that open windows; exports DISPLAY and XVFB_PID.
# It runs in a session of its own, so that an interrupt meant for the run that started it does
# not end it under the other runs that share it (see wine_session_join).
start_display() {
  local fifo number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/ov-xvfb.XXXXXX")
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 8>&- &
  XVFB_PID=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# The win64 build tree's own Wine prefix (or the one given: that of the build tree a test
# program runs in) and the 64-bit loader, without Wine's debug output; WINE names the loader,
# SESSION the folder of the prefix's Wine session, beside the prefix.
wine_environment() {  # [prefix]
  export WINEPREFIX="${1:-$ROOT/build/win64/wineprefix}" WINEDEBUG=-all
  SESSION="${WINEPREFIX%/*}/wine-session"
  [ -x /usr/lib/wine/wine64 ] && export WINELOADER=/usr/lib/wine/wine64
  WINE="${WINELOADER:-wine}"
}
# Wine's own processes started (the prefix set up on first use) and its settings made once.
prepare_prefix() {
  step timeout 300 "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Windows not managed by a window manager (there is none): Wine otherwise waits two seconds
  # for one each time a window is hidden (measured).
  grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null ||
    step timeout 120 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1 || true
}

# Runs side by side share the prefix's one Wine server and, when they need one, one private
# display: Wine's own processes (the desktop among them) stay bound to the display they started
# under, and ending the server or that display under another run would kill it mid-run. So
# each run that joins marks itself in wine-session/runs (its process number, holding its start
# time, which tells it from a later process of the same number), and the last one to leave
# ends the server and the display; joining and leaving hold the session's lock. A mark whose
# process is gone (a run killed outright) is cleared by the next run that looks.
SESSION_JOINED=0
session_lock() {
  mkdir -p "$SESSION/runs"
  exec 8>>"$SESSION/lock"
  flock -w 900 8
}
session_unlock() { exec 8>&-; }
# The start time of a process (the 22nd field of its stat), empty when there is none.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  # shellcheck disable=SC2086  # the fields, split
  set -- $stat
  echo "${20}"
}
# Whether a run other than this one is in the session.
other_runs() {
  local mark pid others=1
  for mark in "$SESSION"/runs/*; do
    [ -e "$mark" ] || continue
    pid=${mark##*/}
    [ "$pid" != "$$" ] || continue
    if [ -n "$(process_start "$pid")" ] && [ "$(process_start "$pid")" = "$(cat "$mark" 2>/dev/null)" ]; then
      others=0
    else
      rm -f "$mark"
    fi
  done
  return $others
}
# The session's private display, exported as DISPLAY, when it is still there.
session_display() {
  local number pid start
  read -r number pid start 2>/dev/null <"$SESSION/display" || return 1
  [ -n "$start" ] && [ "$(process_start "$pid")" = "$start" ] || return 1
  export DISPLAY=":$number"
}
# Joins the session: marks this run, takes the session's display when display is 1 (starting
# it when there is none), starts the persistent Wine server (under that display: measured,
# otherwise no window opens) and sets the prefix up on first use.
wine_session_join() {  # display: 1 to use the session's display, 0 to keep DISPLAY as it is; [prefix]
  wine_environment "${2:-}"
  mkdir -p "$WINEPREFIX"
  if ! session_lock; then
    echo "the Wine session stayed locked for 15 minutes ($SESSION/lock)" >&2
    return 1
  fi
  process_start $$ >"$SESSION/runs/$$"
  SESSION_JOINED=1
  local first=0
  other_runs || first=1
  # Wine finds the prefix's server through a folder under TMPDIR, so every run of the session
  # gives Wine the first run's: under a TMPDIR of its own a run would start a second server on
  # the prefix, which the last run to leave would not end.
  if [ $first = 1 ] || ! IFS= read -r -d '' WINE_TMPDIR <"$SESSION/tmpdir" 2>/dev/null; then
    WINE_TMPDIR=$(cd "${TMPDIR:-/tmp}" 2>/dev/null && pwd) || WINE_TMPDIR=/tmp
    printf '%s\0' "$WINE_TMPDIR" >"$SESSION/tmpdir"
  fi
  export TMPDIR=$WINE_TMPDIR
  if [ "$1" = 1 ] && ! session_display; then
    if ! start_display; then
      session_unlock
      return 1
    fi
    echo "${DISPLAY#:} $XVFB_PID $(process_start "$XVFB_PID")" >"$SESSION/display"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setting up Wine's prefix in $WINEPREFIX (once, about half a minute)" >&2
  fi
  # The first run in the session starts the server and Wine's own background processes, with
  # detached streams: each program then starts in a fraction of a second, and none of those
  # processes, which outlive the run, holds a run's output pipe open (a caller reading it would
  # wait for them).
  if [ $first = 1 ]; then
    wineserver -p </dev/null >/dev/null 2>&1 8>&- || true
    prepare_prefix
  fi
  session_unlock
}
# Leaves the session; the last run to leave ends the Wine server and the session's display.
wine_session_leave() {
  [ "$SESSION_JOINED" = 1 ] || return 0
  SESSION_JOINED=0
  session_lock || true
  rm -f "$SESSION/runs/$$"
  if ! other_runs; then
    timeout 60 wineserver -k </dev/null >/dev/null 2>&1 8>&- || true
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 8>&- || true
    local number pid start
    if read -r number pid start 2>/dev/null <"$SESSION/display"; then
      [ -z "$start" ] || [ "$(process_start "$pid")" != "$start" ] || kill "$pid" 2>/dev/null || true
      rm -f "$SESSION/display"
    fi
  fi
  session_unlock
}

# 1 when DISPLAY is not set: the run then takes the session's display.
display_wanted() { [ -n "${DISPLAY:-}" ] && echo 0 || echo 1; }

# Wine in the win64 build tree's own prefix, under the session's display.
start_wine() { wine_session_join 1; }
stop_wine() { wine_session_leave; }

# A step run in the background, so that an interrupt reaches the command's trap at once (a
# shell waits for a step in the foreground to end first); the trap ends the step and what it
# started (end_step). The session's lock (descriptor 8) is closed for the step's command alone,
# never around the call: Wine's processes may outlive this run, and a trap run inside a
# redirection of the call would find the lock still held by the shell's saved copy of it.
STEP_PID=""
step() {
  local status=0
  "$@" 8>&- &
  STEP_PID=$!
  # (a step killed by a signal is told by the command, not by the shell's job notice)
  wait "$STEP_PID" 2>/dev/null || status=$?
  STEP_PID=""
  return $status
}
# The processes below pid, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    descendants "$child"
    echo "$child"
  done
}
end_step() {
  [ -n "$STEP_PID" ] || return 0
  local pids
  pids=$(descendants "$STEP_PID")
  # shellcheck disable=SC2086  # the process numbers, one word each
  kill -TERM "$STEP_PID" $pids 2>/dev/null || true
  wait "$STEP_PID" 2>/dev/null || true
  STEP_PID=""
}

# Each test program joins the session (cmake/wine-run.sh); this run holds it for the whole
# suite, so that Wine's server and the display stay up between programs.
run_win64_tests() {
  log "win64 tests under Wine"
  local status=0
  start_wine || return 1
  rm -rf "$ROOT/build/win64/screenshots"
  step ctest --test-dir "$ROOT/build/win64" --output-on-failure -j "$JOBS" </dev/null || status=$?
  stop_wine
  echo "pictures of the dialogs the tests answered: build/win64/screenshots/"
  return $status
}

run_wine_benchmarks() {
  log "export: the whole export against a bare compression (Wine)"
  local status=0
  start_wine || return 1
  step timeout 3600 "$WINE" "$ROOT/build/win64/bench/export_bench.exe" </dev/null || status=$?
  log "FIF: each sample written by the compressor and reopened whole and at 2x through the plug-in, against fxdec32 alone (PNGs in build/bench-pictures/)"
  mkdir -p "$ROOT/build/bench-pictures"
  step timeout 3600 "$WINE" "$ROOT/build/win64/bench/fif_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2FIF" \
    "Z:$ROOT/build/bench-pictures" 5 </dev/null || status=$?
  log "VXL: each sample saved through the plug-in and reopened whole, at 4x HQ and at 1/4, against the codec engine alone"
  step timeout 3600 "$WINE" "$ROOT/build/win64/bench/vxl_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2" \
    "Z:$ROOT/build/bench-pictures/vxl-read" 5 </dev/null || status=$?
  log "VXL: the open dialog's crop preview on large files, against the codec engine alone on the same bytes"
  step timeout 1800 "$WINE" "$ROOT/build/win64/bench/preview_bench.exe" 9 </dev/null || status=$?
  log "VXL: the plug-in's header probe against reading the same bytes"
  step timeout 1800 "$WINE" "$ROOT/build/win64/bench/probe_bench.exe" 5 </dev/null || status=$?
  stop_wine
  return $status
}

run_vxl_demo() {
  log "the main job: sample images saved as VXL through the format plug-in and reopened (Wine)"
  local status=0
  rm -rf "$ROOT/build/demo"
  start_wine || return 1
  step timeout 1800 "$WINE" "$ROOT/build/win64/plugins/ovhost.exe" demo \
    "$ROOT/build/win64/plugins/Orvanta2/Orvanta 2.8bi" build/demo tests/images </dev/null || status=$?
  stop_wine
  return $status
}

# A name as a Windows program of the prefix was given it, as a path here: a drive letter goes
# through the prefix's drives (dosdevices), a backslash separates folders, and a name without
# a drive is from this folder, where the program ran. Nothing for a drive the prefix lacks.
unix_path() {  # name
  local name=${1//\\//} drive
  case $name in
    [A-Za-z]:*)
      drive=${name:0:1}
      drive=$(readlink -e "$WINEPREFIX/dosdevices/${drive,,}:" 2>/dev/null) || return 1
      name=${name:2}
      echo "${drive%/}/${name#/}"
      ;;
    *) echo "$name" ;;
  esac
}
# The folder part of a path with its last slash ("" for a bare name).
folder_part() { echo "${1%"${1##*/}"}"; }
# The temporary files a host process that did not finish noted in its report (see
# platform/host/ExitReport.h): each is removed only under a name of the host's form,
# ~ov<process>-<n>-<time>.tmp, beside the output it was noted for.
remove_temporaries() {  # report
  local record output="" path
  while IFS= read -r -d '' record; do
    case $record in
      "output "*) output=$(unix_path "${record#output }") || output="" ;;
      "temporary "*)
        path=$(unix_path "${record#temporary }") || path=""
        if [ -n "$output" ] && [[ ${path##*/} =~ ^~ov[0-9a-f]+-[0-9]+-[0-9a-f]{4}\.tmp$ ]] &&
          [ "$(folder_part "$path")" = "$(folder_part "$output")" ]; then
          rm -f -- "$path"
        fi
        output=""
        ;;
    esac
  done <"$1" 2>/dev/null
}
# Whether the host process of a report finished: the report holds its status.
host_finished() { grep -qz '^status ' "$1" 2>/dev/null; }

# The report of the host process of ./ovhost's run (see platform/host/ExitReport.h) and the
# file of its error stream, when one ran; without its status (the process was ended before it
# finished, or the run was interrupted) the temporary files it noted are removed.
OVHOST_RUN_REPORT="" errors=""
ovhost_leftovers() {
  [ -z "$errors" ] || rm -f "$errors"
  errors=""
  [ -n "$OVHOST_RUN_REPORT" ] || return 0
  host_finished "$OVHOST_RUN_REPORT" || remove_temporaries "$OVHOST_RUN_REPORT"
  rm -f "$OVHOST_RUN_REPORT"
  OVHOST_RUN_REPORT=""
}

# ovhost as a user runs it: the win64 build's own Wine prefix, a private display when there is
# none, the 64-bit loader, the loader's own chatter left out, every dialog answered with its
# default button unless --attended is given, and a time limit when nobody can see the screen.
# It runs in the caller's folder, which names are taken from.
run_ovhost() {
  local attended=0 status=0
  if [ "${1:-}" = "--attended" ]; then
    attended=1
    shift
  fi
  local exe="$ROOT/build/win64/plugins/ovhost.exe"
  local plugins="$ROOT/build/win64/plugins"
  if [ ! -x "$exe" ] || [ ! -f "$plugins/Orvanta2/Orvanta 2.8bi" ] || [ ! -f "$plugins/Orvanta2FIF/Orvanta 2 FIF.8bi" ] ||
    [ ! -f "$plugins/Fractal/fractal.8be" ]; then
    echo "ovhost: building the stand-in host and the plug-ins first (a few minutes, once)" >&2
    setup >&2
    build_win64_targets ovhost orvanta2_folder orvanta2fif_folder fractal_folder || return 1
  fi
  if [ -z "${DISPLAY:-}" ] && [ $attended -eq 1 ]; then
    echo "ovhost: --attended needs a display to show the dialogs on (DISPLAY is not set)" >&2
    return 2
  fi
  # The loader's chatter goes from the error stream; what ovhost and the plug-ins say stays,
  # shown when the run ends (Wine's own processes keep a pipe open after it). ovhost writes
  # its exit status into the report file when it ends by itself: a host process ended from
  # outside (killed, or ended with the Wine server) may leave the loader with status 0. Both
  # files are made in the caller's TMPDIR, before the session gives Wine its own.
  errors=$(mktemp "${TMPDIR:-/tmp}/ovhost-errors.XXXXXX")
  OVHOST_RUN_REPORT=$(mktemp "${TMPDIR:-/tmp}/ovhost-report.XXXXXX")
  # The session's private display when none is set.
  wine_session_join "$(display_wanted)" || return 1
  local limit=()
  if [ $attended -eq 0 ]; then
    set -- --unattended "$@"
    limit=(timeout -k 10 "${OVHOST_TIMEOUT:-3600}")
  fi
  OVHOST_REPORT="Z:$OVHOST_RUN_REPORT" step "${limit[@]}" "$WINE" "$exe" "$@" 2>"$errors" || status=$?
  grep -v -E '^(wine: |wineserver: |[0-9a-f]{4}:(fixme|err|warn):|it looks like wine32|multiarch|execute "dpkg)' \
    "$errors" >&2 || true
  if [ $status -eq 124 ]; then
    echo "ovhost: stopped after ${OVHOST_TIMEOUT:-3600} s (set OVHOST_TIMEOUT for longer)" >&2
  elif ! host_finished "$OVHOST_RUN_REPORT"; then
    # Wine's own words, left out above, may say why (the loader ends with status 1 on its own
    # fatal errors).
    grep -E '^(wine: |wineserver: )' "$errors" >&2 || true
    echo "ovhost: the host process was ended before it finished (status $status); its output was not written" >&2
    [ $status -ne 0 ] || status=1
  fi
  ovhost_leftovers
  stop_wine
  return $status
}

run_fuzz() {
  log "fuzz targets, bounded time each"
  # Each target runs for a fixed time on one core: side by side they take no less fuzzing.
  ctest --test-dir "$ROOT/build/fuzz" --output-on-failure -j "$JOBS"
}

run_benchmarks() {
  log "native benchmarks (build/bench)"
  local status=0
  for program in "$ROOT"/build/bench/bench/*; do
    [ -x "$program" ] && [ -f "$program" ] || continue
    log "$(basename "$program")"
    # The system's benchmark library is a debug build and says so on every program; that is
    # said once, below.
    "$program" 2>&1 | { grep -v 'Library was built as DEBUG' || true; } || status=1
  done
  echo "(the system's Google Benchmark library is a debug build: its own timing loop adds a little to the shortest figures)"
  return $status
}

# However a command ends, interrupted included, its step ends and it leaves the Wine session
# (the last run to leave ends Wine and the display).
session_traps() {
  trap 'ovhost_leftovers; wine_session_leave' EXIT
  trap 'end_step; exit 130' INT
  trap 'end_step; exit 143' TERM
  trap 'end_step; exit 129' HUP
}

# Sourced by a tool of .ci/ and by cmake/wine-run.sh, which want the functions above and
# nothing run.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

session_traps
# ovhost takes names from the caller's folder; the other commands work in the tree.
[ "${1:-}" = ovhost ] || cd "$ROOT"

case "${1:-}" in
  test)
    setup
    build_native
    build_win64
    build_win32
    build_fuzz
    failed=0
    run_native_tests || failed=1
    run_win64_tests || failed=1
    run_fuzz || failed=1
    [ $failed -eq 0 ] && log "all tests passed" || log "tests FAILED"
    exit $failed
    ;;
  demo)
    setup
    log "building the stand-in host and the format plug-in (win64; a few minutes the first time)"
    build_win64_targets ovhost orvanta2_folder || exit 1
    run_vxl_demo
    ;;
  bench)
    setup
    build_bench || exit 1
    log "building the Windows benchmarks (win64)"
    build_win64_targets export_bench fif_read_bench vxl_read_bench preview_bench probe_bench || exit 1
    failed=0
    run_benchmarks || failed=1
    run_wine_benchmarks || failed=1
    log "lossless coding against OpenJPEG"
    "$ROOT/bench/codec/CompareOpenJpeg.sh" || failed=1
    log "decoding at full size, 1/2 and 1/4 against OpenJPEG"
    "$ROOT/bench/vxl/CompareDecodeOpenJpeg.sh" || failed=1
    exit $failed
    ;;
  ovhost)
    shift
    run_ovhost "$@"
    exit $?
    ;;
  help | --help | -h)
    echo "usage: $0 test | demo | bench | ovhost [--attended] <ovhost arguments>"
    # The comment at the top of this file, which lists the commands.
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
    exit 0
    ;;
  *)
    if [ -n "${1:-}" ]; then
      echo "$0: unknown command $1" >&2
    fi
    echo "usage: $0 test | demo | bench | ovhost [--attended] <ovhost arguments> ($0 --help says more)" >&2
    exit 2
    ;;
esac
