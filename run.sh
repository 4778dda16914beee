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
# The native tools the Windows builds are run with (ovlaunch, the launcher of ./ovhost and of
# the programs run under Wine), in a tree of their own without sanitizers.
LAUNCHER="$ROOT/build/tools/bin/ovlaunch"
build_tools() {
  configure tools -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_SANITIZE=OFF -DOV_TESTS=OFF -DOV_BENCH=OFF -DOV_DEBUG_INFO=none
  quiet_build tools ovlaunch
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

# The Wine session: runs side by side (./ovhost's, the test programs', the test and demo
# commands) share the prefix's one Wine server and, when they need one, one private display:
# Wine's own processes (the desktop among them) stay bound to the display they started under,
# and ending the server or that display under another run would kill it mid-run. Its state
# lies in a folder of its own beside the prefix (SESSION, build/win64/wine-session), which no
# caller's setting moves:
#   lock        held while a run joins or leaves (and while the first run sets the prefix up)
#   runs/<pid>/ one folder a run in the session: start, the start time of the run's process
#               (which tells it from a later process of the same number), and the files of
#               ./ovhost's host process (its report, error stream and names); the next run that
#               looks removes the folder of a run whose process is gone (a run killed outright)
#   display     the private display's number, process and start time
#   tmp/        the TMPDIR Wine is given, where its server keeps its folder: every run reaches
#               the one server there, whatever TMPDIR its caller had (a caller's may go away)
# The last run to leave ends the server and the display. A prefix counts as set up only once
# its set-up has finished: the stamp SETUP_STAMP in it is written last.
SETUP_STAMP=ov-prefix-set-up

# The win64 build tree's own Wine prefix (or the one given: that of the build tree a test
# program runs in) and the 64-bit loader, without Wine's debug output; WINE names the loader,
# SESSION the session's folder, RUN_DIR this run's folder in it.
wine_environment() {  # [prefix]
  export WINEPREFIX="${1:-$ROOT/build/win64/wineprefix}" WINEDEBUG=-all
  SESSION="${WINEPREFIX%/*}/wine-session"
  RUN_DIR="$SESSION/runs/$$"
  [ -x /usr/lib/wine/wine64 ] && export WINELOADER=/usr/lib/wine/wine64
  WINE="${WINELOADER:-wine}"
}

# One 24-bit X display for the Windows tests that open windows; exports DISPLAY and XVFB_PID.
# It runs in a session of its own, so that an interrupt meant for the run that started it does
# not end it under the other runs that share it (see wine_session_join), and it is no child of
# this shell, which it outlives: a shell waiting for a step's end would otherwise wait for it.
start_display() {
  local fifo number=""
  fifo=$(mktemp -u "$SESSION/xvfb.XXXXXX")
  mkfifo "$fifo"
  # (the output's pipe let go before the FIFO, whose opening waits for its reader below)
  XVFB_PID=$( (setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 8>&- 3>"$fifo" &
    echo $!) 2>/dev/null)
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# The start time of a process (the 22nd field of its stat) in the variable named, empty when
# there is none. No subshell: a run ended while one prints would leave it writing to nobody.
process_start() {  # pid, variable
  local stat=""
  read -r stat 2>/dev/null <"/proc/$1/stat" || true
  stat=${stat##*) }
  # shellcheck disable=SC2086  # the fields, split
  [ -n "$stat" ] && set -- "$1" "$2" $stat && printf -v "$2" '%s' "${22}" || printf -v "$2" ''
}
# Whether the process pid is the one that started at start.
process_is() {  # pid, start
  local now
  process_start "$1" now
  [ -n "$2" ] && [ "$now" = "$2" ]
}

# The session's lock, waited for in the background up to a number of seconds, so that an
# interrupt ends the wait at once (a shell runs a trap only once a command in the foreground
# has ended); the lock belongs to the open file, which this shell shares with flock.
session_lock() {  # seconds
  mkdir -p "$SESSION/runs" "$SESSION/tmp"
  exec 8>>"$SESSION/lock"
  step_keeping_lock flock -w "$1" 8
}
session_unlock() { exec 8>&-; }

# Whether a run other than this one is in the session; the folders of runs that are gone go.
other_runs() {
  local mark pid start others=1
  for mark in "$SESSION"/runs/*; do
    [ -e "$mark" ] || continue
    pid=${mark##*/}
    [ "$pid" != "$$" ] || continue
    start=""
    if [ -d "$mark" ]; then read -r start 2>/dev/null <"$mark/start" || true; else read -r start 2>/dev/null <"$mark" || true; fi
    if process_is "$pid" "$start"; then
      others=0
    else
      rm -rf "$mark"
    fi
  done
  return $others
}
# The session's private display, exported as DISPLAY, when it is still there.
session_display() {
  local number pid start
  read -r number pid start 2>/dev/null <"$SESSION/display" || return 1
  process_is "$pid" "$start" || return 1
  export DISPLAY=":$number"
}

# The processes of this user that Wine runs in the prefix (its server, its own services and
# the programs): Wine's, with WINEPREFIX in their environment.
prefix_processes() {
  local file pid exe
  for file in $(grep -lzxF -- "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case ${exe##*/} in wine*) echo "$pid" ;; esac
  done
}

# Sets the prefix up, when its stamp is missing, and starts Wine's own processes. A prefix
# whose set-up was started and never finished (the stamp missing, its registry there: a
# first run interrupted) is made anew; nothing else of the session runs then. Wine's own
# background processes are started with detached streams: each program then starts in a
# fraction of a second, and none of those processes, which outlive the run, holds a run's
# output pipe open (a caller reading it would wait for them).
prepare_prefix() {  # first: 1 when no other run is in the session
  local pid
  if [ ! -f "$WINEPREFIX/$SETUP_STAMP" ]; then
    if [ "$1" = 1 ] && [ -e "$WINEPREFIX/system.reg" ]; then
      echo "Wine's prefix in $WINEPREFIX was not set up to the end (its set-up was stopped): making it anew" >&2
      timeout 60 wineserver -k </dev/null >/dev/null 2>&1 8>&- || true
      for pid in $(prefix_processes); do kill -KILL "$pid" 2>/dev/null || true; done
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
    fi
    echo "setting up Wine's prefix in $WINEPREFIX (once, about half a minute)" >&2
  fi
  wineserver -p </dev/null >/dev/null 2>&1 8>&- || true
  if ! bounded 300 "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 && [ ! -f "$WINEPREFIX/$SETUP_STAMP" ]; then
    echo "Wine's prefix in $WINEPREFIX could not be set up" >&2
    return 1
  fi
  [ ! -f "$WINEPREFIX/$SETUP_STAMP" ] || return 0
  # Windows not managed by a window manager (there is none): Wine otherwise waits two seconds
  # for one each time a window is hidden (measured).
  if ! bounded 120 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1; then
    echo "Wine's prefix in $WINEPREFIX could not be set up" >&2
    return 1
  fi
  : >"$WINEPREFIX/$SETUP_STAMP"
}

# Joins the session: marks this run, takes the session's display when display is 1 (starting
# it when there is none), and when this is the session's first run starts the persistent Wine
# server (under that display: measured, otherwise no window opens) and sets the prefix up
# where it needs it. Wine is given the session's TMPDIR.
SESSION_JOINED=0
wine_session_join() {  # display: 1 to use the session's display, 0 to keep DISPLAY as it is; [prefix]
  wine_environment "${2:-}"
  mkdir -p "$WINEPREFIX"
  if ! session_lock 900; then
    echo "the Wine session stayed locked for 15 minutes ($SESSION/lock)" >&2
    return 1
  fi
  rm -rf "$RUN_DIR"
  mkdir -p "$RUN_DIR"
  local start
  process_start $$ start
  echo "$start" >"$RUN_DIR/start"
  SESSION_JOINED=1
  local first=0
  other_runs || first=1
  export TMPDIR="$SESSION/tmp"
  if [ "$1" = 1 ] && ! session_display; then
    if ! start_display; then
      session_unlock
      return 1
    fi
    process_start "$XVFB_PID" start
    echo "${DISPLAY#:} $XVFB_PID $start" >"$SESSION/display"
  fi
  if [ $first = 1 ] || [ ! -f "$WINEPREFIX/$SETUP_STAMP" ]; then
    if ! prepare_prefix $first; then
      session_unlock
      return 1
    fi
  fi
  session_unlock
}
# Leaves the session; the last run to leave ends the Wine server and the session's display.
# The lock is waited for a minute at most: a run that holds it longer is in the session and
# ends it when it leaves.
wine_session_leave() {
  [ "$SESSION_JOINED" = 1 ] || return 0
  SESSION_JOINED=0
  if ! session_lock 60; then
    rm -rf "$RUN_DIR"
    return 0
  fi
  rm -rf "$RUN_DIR"
  if ! other_runs; then
    timeout 60 wineserver -k </dev/null >/dev/null 2>&1 8>&- || true
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 8>&- || true
    local number pid start
    if read -r number pid start 2>/dev/null <"$SESSION/display"; then
      ! process_is "$pid" "$start" || kill "$pid" 2>/dev/null || true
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
# The same for a command that takes the session's lock (descriptor 8) for this shell.
step_keeping_lock() {
  local status=0
  "$@" &
  STEP_PID=$!
  wait "$STEP_PID" 2>/dev/null || status=$?
  STEP_PID=""
  return $status
}
# A step that ends with this run however it is ended, and after a number of seconds: it stays
# in this run's process group (timeout --foreground), so that a signal to the group reaches
# it, and it and timeout are killed when their parent goes (a KILL to this shell or to
# timeout alone), so that no command of a run outlives it.
bounded() {  # seconds, command...
  local seconds=$1
  shift
  step setpriv --pdeathsig KILL timeout --foreground -k 10 "$seconds" setpriv --pdeathsig KILL "$@"
}
# The processes below pid, deepest first, added to the array DESCENDANTS.
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    descendants "$child"
    DESCENDANTS+=("$child")
  done
}
end_step() {
  [ -n "$STEP_PID" ] || return 0
  DESCENDANTS=()
  descendants "$STEP_PID"
  kill -TERM "$STEP_PID" "${DESCENDANTS[@]}" 2>/dev/null || true
  # (only while it is there: a wait this trap interrupted may have taken its end already)
  ! kill -0 "$STEP_PID" 2>/dev/null || wait "$STEP_PID" 2>/dev/null || true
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
  bounded 3600 "$WINE" "$ROOT/build/win64/bench/export_bench.exe" </dev/null || status=$?
  log "FIF: each sample written by the compressor and reopened whole and at 2x through the plug-in, against fxdec32 alone (PNGs in build/bench-pictures/)"
  mkdir -p "$ROOT/build/bench-pictures"
  bounded 3600 "$WINE" "$ROOT/build/win64/bench/fif_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2FIF" \
    "Z:$ROOT/build/bench-pictures" 5 </dev/null || status=$?
  log "VXL: each sample saved through the plug-in and reopened whole, at 4x HQ and at 1/4, against the codec engine alone"
  bounded 3600 "$WINE" "$ROOT/build/win64/bench/vxl_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2" \
    "Z:$ROOT/build/bench-pictures/vxl-read" 5 </dev/null || status=$?
  log "VXL: the open dialog's crop preview on large files, against the codec engine alone on the same bytes"
  bounded 1800 "$WINE" "$ROOT/build/win64/bench/preview_bench.exe" 9 </dev/null || status=$?
  log "VXL: the plug-in's header probe against reading the same bytes"
  bounded 1800 "$WINE" "$ROOT/build/win64/bench/probe_bench.exe" 5 </dev/null || status=$?
  stop_wine
  return $status
}

run_vxl_demo() {
  log "the main job: sample images saved as VXL through the format plug-in and reopened (Wine)"
  local status=0
  rm -rf "$ROOT/build/demo"
  start_wine || return 1
  bounded 1800 "$WINE" "$ROOT/build/win64/plugins/ovhost.exe" demo \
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
  [ -f "$1" ] || return 0
  while IFS= read -r -d '' record; do
    case $record in
      "output "*) output=$(unix_path "${record#output }" 2>/dev/null) || output="" ;;
      "temporary "*)
        path=$(unix_path "${record#temporary }" 2>/dev/null) || path=""
        if [ -n "$output" ] && [[ ${path##*/} =~ ^~ov[0-9a-f]+-[0-9]+-[0-9a-f]{4}\.tmp$ ]] &&
          [ "$(folder_part "$path")" = "$(folder_part "$output")" ]; then
          rm -f -- "$path"
        fi
        output=""
        ;;
    esac
  done 2>/dev/null <"$1"
}
# Whether the host process of a report finished: the report holds its status.
host_finished() { grep -qz '^status ' "$1" 2>/dev/null; }
# The outputs the host process of a report put in place, as it named them, one a line.
host_placed() { { grep -z '^placed ' "$1" | tr '\0' '\n' | sed 's/^placed //'; } 2>/dev/null || true; }
# ./ovhost's last words on a host process that did not finish, ended with status: which of
# its outputs it had put in place, or that none was written.
host_cut_short_words() {  # report, status
  local placed
  placed=$(host_placed "$1" | paste -sd, - 2>/dev/null | sed 's/,/, /g' 2>/dev/null)
  if [ -n "$placed" ]; then
    echo "ovhost: the host process was ended before it finished (status $2), after it had written $placed"
  else
    echo "ovhost: the host process was ended before it finished (status $2); its output was not written"
  fi
}

# The processes of ./ovhost's host process of a report: Wine's loader for it, with the
# report's name in its environment.
host_processes() {  # report
  grep -lzxF -- "OVHOST_REPORT=Z:$1" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|' 2>/dev/null || true
}
# Waits until the host process of a report is gone, ending it when it is still there after
# its step has ended (its parent, timeout, was killed alone): what it would still write must
# not come after the run's last words.
host_gone() {  # report
  local pids tries signal
  for signal in TERM KILL; do
    tries=500
    pids=$(host_processes "$1")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086  # the process numbers, one word each
    kill -"$signal" $pids 2>/dev/null || true
    while [ -n "$(host_processes "$1")" ] && [ $tries -gt 0 ]; do
      sleep 0.02
      tries=$((tries - 1))
    done
  done
}

# The report of the host process of ./ovhost's run (see platform/host/ExitReport.h), in this
# run's folder of the session; without its status (the process was ended before it finished,
# or the run was interrupted) the temporary files it noted are removed once it is gone. Once
# only, however often the run's end calls it.
OVHOST_RUN_REPORT=""
ovhost_leftovers() {
  local report=$OVHOST_RUN_REPORT
  OVHOST_RUN_REPORT=""
  [ -n "$report" ] || return 0
  if ! host_finished "$report"; then
    host_gone "$report"
    remove_temporaries "$report"
  fi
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
    [ ! -f "$plugins/Fractal/fractal.8be" ] || [ ! -x "$LAUNCHER" ]; then
    echo "ovhost: building the stand-in host and the plug-ins first (a few minutes, once)" >&2
    setup >&2
    build_tools >&2 || return 1
    build_win64_targets ovhost orvanta2_folder orvanta2fif_folder fractal_folder || return 1
  fi
  if [ -z "${DISPLAY:-}" ] && [ $attended -eq 1 ]; then
    echo "ovhost: --attended needs a display to show the dialogs on (DISPLAY is not set)" >&2
    return 2
  fi
  # The session's private display when none is set.
  wine_session_join "$(display_wanted)" || return 1
  # The host's files lie in this run's folder of the session, under names in ASCII that
  # every locale keeps. The loader's chatter goes from the error stream; what ovhost and the
  # plug-ins say stays, shown when the run ends (Wine's own processes keep a pipe open after
  # it). ovhost writes its exit status into the report when it ends by itself: a host process
  # ended from outside (killed, or ended with the Wine server) may leave the loader with
  # status 0.
  local errors="$RUN_DIR/errors" names="$RUN_DIR/names"
  : >"$RUN_DIR/report"
  OVHOST_RUN_REPORT="$RUN_DIR/report"
  # The folders of the names it is given as this system finds them (ovlaunch reads the
  # command line as the host does), for the host, which would resolve them by Windows rules.
  "$LAUNCHER" names "$names" "$@" || return 1
  # Attended, somebody sees the dialogs: no time limit (a year).
  local limit=31536000
  if [ $attended -eq 0 ]; then
    set -- --unattended "$@"
    limit=${OVHOST_TIMEOUT:-3600}
  fi
  OVHOST_REPORT="Z:$OVHOST_RUN_REPORT" OVHOST_NAMES="Z:$names" bounded "$limit" "$WINE" "$exe" "$@" \
    2>"$errors" || status=$?
  host_gone "$OVHOST_RUN_REPORT"
  grep -v -E '^(wine: |wineserver: |[0-9a-f]{4}:(fixme|err|warn):|it looks like wine32|multiarch|execute "dpkg)' \
    "$errors" >&2 || true
  if [ $status -eq 124 ]; then
    echo "ovhost: stopped after ${OVHOST_TIMEOUT:-3600} s (set OVHOST_TIMEOUT for longer)" >&2
  elif ! host_finished "$OVHOST_RUN_REPORT"; then
    # Wine's own words, left out above, may say why (the loader ends with status 1 on its own
    # fatal errors).
    grep -E '^(wine: |wineserver: )' "$errors" >&2 || true
    host_cut_short_words "$OVHOST_RUN_REPORT" $status >&2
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
# (the last run to leave ends Wine and the display). A signal while it leaves ends only the
# step under way (a wait for the lock among them): the leaving goes on, and says nothing of
# the shell's own.
session_traps() {
  trap 'session_end 2>/dev/null' EXIT
  trap 'end_step; exit 130' INT
  trap 'end_step; exit 143' TERM
  trap 'end_step; exit 129' HUP
}
session_end() {
  trap 'end_step' INT TERM HUP
  ovhost_leftovers
  wine_session_leave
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
    log "native tools (the launcher of ./ovhost and of the Windows programs)"
    build_tools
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
