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
  strace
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

# The Wine session: runs side by side (./ovhost's, the test programs', the test, demo and bench
# commands) share the prefix's one Wine server and, when they need one, one private display;
# ovlaunch keeps it (platform/launcher/WineSession.h), its state in build/win64/wine-session.
# The win64 build tree's own Wine prefix:
PREFIX="$ROOT/build/win64/wineprefix"
# A command in the session (under Wine's loader with --wine), bounded to a number of seconds.
in_session() {  # [--timeout S] [--wine] -- command...
  "$LAUNCHER" run "$PREFIX" "$@"
}

# Each test program joins the session (cmake/wine-run.sh); ctest runs in it, so that Wine's
# server and the display stay up between programs.
run_win64_tests() {
  log "win64 tests under Wine"
  local status=0
  rm -rf "$ROOT/build/win64/screenshots"
  in_session -- ctest --test-dir "$ROOT/build/win64" --output-on-failure -j "$JOBS" </dev/null || status=$?
  echo "pictures of the dialogs the tests answered: build/win64/screenshots/"
  return $status
}

run_wine_benchmarks() {
  log "export: the whole export against a bare compression (Wine)"
  local status=0
  in_session --timeout 3600 --wine -- "$ROOT/build/win64/bench/export_bench.exe" </dev/null || status=$?
  log "FIF: each sample written by the compressor and reopened whole and at 2x through the plug-in, against fxdec32 alone (PNGs in build/bench-pictures/)"
  mkdir -p "$ROOT/build/bench-pictures"
  in_session --timeout 3600 --wine -- "$ROOT/build/win64/bench/fif_read_bench.exe" \
    "Z:$ROOT/build/win64/plugins/Orvanta2FIF" "Z:$ROOT/build/bench-pictures" 5 </dev/null || status=$?
  log "VXL: each sample saved through the plug-in and reopened whole, at 4x HQ and at 1/4, against the codec engine alone"
  in_session --timeout 3600 --wine -- "$ROOT/build/win64/bench/vxl_read_bench.exe" \
    "Z:$ROOT/build/win64/plugins/Orvanta2" "Z:$ROOT/build/bench-pictures/vxl-read" 5 </dev/null || status=$?
  log "VXL: the open dialog's crop preview on large files, against the codec engine alone on the same bytes"
  in_session --timeout 1800 --wine -- "$ROOT/build/win64/bench/preview_bench.exe" 9 </dev/null || status=$?
  log "VXL: the plug-in's header probe against reading the same bytes"
  in_session --timeout 1800 --wine -- "$ROOT/build/win64/bench/probe_bench.exe" 5 </dev/null || status=$?
  return $status
}

run_vxl_demo() {
  log "the main job: sample images saved as VXL through the format plug-in and reopened (Wine)"
  rm -rf "$ROOT/build/demo"
  # As a user runs it: its pictures take their names through the launcher's gate.
  OVHOST_TIMEOUT=1800 "$LAUNCHER" ovhost "$PREFIX" "$ROOT/build/win64/plugins/ovhost.exe" demo \
    "$ROOT/build/win64/plugins/Orvanta2/Orvanta 2.8bi" build/demo tests/images </dev/null
}

# The first ./ovhost run's build takes minutes (eight on a busy machine), its compiler's output
# in the logs quiet_build writes: every half minute a line on stderr tells the step ninja has
# reached in them. Runs beside the build until it is killed or the shell of pid $1 has gone.
ovhost_build_progress() {  # shell
  local since=$SECONDS told=$SECONDS last="" step part what n total
  while kill -0 "$1" 2>/dev/null; do
    sleep 1
    [ $((SECONDS - told)) -ge 30 ] || continue
    told=$SECONDS
    step="" what="setting the build up"
    # The part building now: the last whose log has a step ("[n/N]" at a line's start).
    for part in "tools ovlaunch" "win64 the host and the plug-ins"; do
      n=$(tail -c 16384 "$ROOT/build/${part%% *}/build.log" 2>/dev/null | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1) || true
      [ -z "$n" ] || { step=$n what=${part#* }; }
    done
    [ -z "$step" ] || [ "$step" != "$last" ] || continue
    last=$step
    if [ -n "$step" ]; then
      n=${step#[} n=${n%/*} total=${step#*/} total=${total%]}
      what="building $what: $n of $total steps ($((n * 100 / (total > 0 ? total : 1))) %)"
    fi
    printf 'ovhost: %s, %d min %02d s so far\n' "$what" $(((SECONDS - since) / 60)) $(((SECONDS - since) % 60)) >&2
  done
}
# The tree's last good build of what ./ovhost runs (the launcher, the host and the plug-ins):
# build/ovhost-built, whose time is that build's start. It is made under another name as the
# build starts and put in place once the build has succeeded, so that a change made while it
# built is seen by the next run.
BUILT="$ROOT/build/ovhost-built"
ovhost_build_starts() {
  mkdir -p "$ROOT/build" && : >"$BUILT.$$" && trap 'rm -f "$BUILT.$$"' EXIT
}
ovhost_build_done() { mv -f "$BUILT.$$" "$BUILT"; }
# What a build of what ./ovhost runs does not read: the builds, git's own files, and the tests
# and benchmarks (their programs are not among what ./ovhost runs). Left out of the looks below,
# which every run of ./ovhost makes: the tests are near half the tree.
NOT_BUILT=(\( -path "$ROOT/build" -o -path "$ROOT/.git" -o -path "$ROOT/tests" -o -path "$ROOT/bench" \) -prune)
# Whether anything else in the tree changed since that build: a file edited, added, removed or
# moved in changes the time of its status, or its folder's. No note of the build, or a tree that
# cannot be looked through, counts as changed.
tree_changed() {
  local found
  [ -f "$BUILT" ] || return 0
  found=$(find "$ROOT" "${NOT_BUILT[@]}" -o -cnewer "$BUILT" -print -quit 2>/dev/null) || return 0
  [ -n "$found" ]
}
# Files that came in keeping an older time than the build's (moved in, unpacked, or in a folder
# moved in) are given the present time: ninja, which goes by times, rebuilds from them too.
touch_moved_in() {
  local moved=()
  [ -f "$BUILT" ] || return 0
  mapfile -d '' moved < <(find "$ROOT" "${NOT_BUILT[@]}" -o -cnewer "$BUILT" ! -newer "$BUILT" -print0)
  [ ${#moved[@]} -eq 0 ] || find "${moved[@]}" "${NOT_BUILT[@]}" -o -type f ! -newer "$BUILT" -exec touch -c -- {} +
}
ovhost_built() {
  local plugins="$ROOT/build/win64/plugins"
  [ -x "$plugins/ovhost.exe" ] && [ -f "$plugins/Orvanta2/Orvanta 2.8bi" ] &&
    [ -f "$plugins/Orvanta2FIF/Orvanta 2 FIF.8bi" ] && [ -f "$plugins/Fractal/fractal.8be" ] && [ -x "$LAUNCHER" ]
}
# ovhost as a user runs it (see platform/launcher/HostRun.h), built on first use and rebuilt
# where the tree changed since. It runs in the caller's folder, which names are taken from.
run_ovhost() {
  if ! ovhost_built || tree_changed; then
    # One build of the tree at a time: a run that finds another building waits for it, then
    # finds what is left to build (nothing, once that build has succeeded).
    local lock
    mkdir -p "$ROOT/build" && exec {lock}>>"$ROOT/build/ovhost-build.lock" || return 1
    if ! flock -w 5 "$lock"; then
      echo "ovhost: waiting for the build another run of this tree is making (its logs:" \
        "$ROOT/build/tools/build.log, then $ROOT/build/win64/build.log)" >&2
      flock "$lock" || return 1
    fi
    if ! ovhost_built || tree_changed; then
      ovhost_build {lock}>&- || return 1
    fi
    exec {lock}>&-
  fi
  exec "$LAUNCHER" ovhost "$PREFIX" "$ROOT/build/win64/plugins/ovhost.exe" "$@"
}
ovhost_build() {
  local what="building the stand-in host and the plug-ins first (a few minutes, once; "
  ! ovhost_built || what="rebuilding what changed in the tree since its last build ("
  touch_moved_in
  ovhost_build_starts || return 1
  # No step of an earlier build is told as this one's; the logs named are there from now on.
  local part
  for part in tools win64; do
    mkdir -p "$ROOT/build/$part" && : >"$ROOT/build/$part/build.log" || return 1
  done
  echo "ovhost: ${what}progress below, the" \
    "build's logs in $ROOT/build/tools/build.log, then $ROOT/build/win64/build.log)" >&2
  # The build stays in the foreground, where an interrupt reaches it.
  ovhost_build_progress $$ &
  local progress=$! status=0
  (setup && cd "$ROOT" && build_tools && build_win64_targets ovhost orvanta2_folder orvanta2fif_folder fractal_folder) >&2 ||
    status=$?
  kill $progress 2>/dev/null
  wait $progress 2>/dev/null || true
  if [ $status -ne 0 ]; then
    # quiet_build has shown the log's tail; its name in full, for a caller in another folder.
    local log
    for log in "$ROOT/build/win64/build.log" "$ROOT/build/tools/build.log" ""; do
      [ -z "$log" ] || grep -q '^ninja: build stopped' "$log" 2>/dev/null && break
    done
    if [ -n "$log" ]; then
      echo "ovhost: the build failed; its log: $log" >&2
    else
      echo "ovhost: the build failed as it was set up (above)" >&2
    fi
    return 1
  fi
  ovhost_build_done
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

# Sourced by a tool of .ci/, which wants the functions above and nothing run.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

# ovhost takes names from the caller's folder; the other commands work in the tree.
[ "${1:-}" = ovhost ] || cd "$ROOT"

case "${1:-}" in
  test)
    setup
    build_native
    log "native tools (the launcher of ./ovhost and of the Windows programs)"
    # What ./ovhost runs is built here too: its runs, the tests' among them, need not build it.
    ovhost_build_starts
    build_tools
    build_win64
    ovhost_build_done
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
    build_tools
    build_win64_targets ovhost orvanta2_folder || exit 1
    run_vxl_demo
    ;;
  bench)
    setup
    build_bench || exit 1
    build_tools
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
