#!/usr/bin/env bash
# The project's two commands:
#   ./run.sh test   set up, build the native, win64 and win32 builds (and the fuzz targets),
#                   run every test (native under sanitizers, win64 under Wine); non-zero on failure
#   ./run.sh demo   set up, build, save and reopen the sample images as VXL through the format
#                   plug-in in the stand-in host, then run the benchmarks on them (the FIF
#                   benchmark compares with JPEG through cjpeg and djpeg)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT=$PWD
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

configure_and_build() {  # dir, cmake arguments...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/build/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/build/$dir" -j "$JOBS"
}

build_native() {
  log "native build (tests under AddressSanitizer and UndefinedBehaviorSanitizer, benchmarks)"
  configure_and_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_SANITIZE=ON -DOV_BENCH=ON -DOV_DEBUG_INFO=lines
}
build_win64() {
  log "win64 build (MinGW-w64 x86_64)"
  configure_and_build win64 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_DEBUG_INFO=none \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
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
start_display() {
  local fifo number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/ov-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# Wine in the win64 build tree's own prefix, under one display; WINE names the loader.
start_wine() {
  export WINEPREFIX="$ROOT/build/win64/wineprefix" WINEDEBUG=-all
  [ -x /usr/lib/wine/wine64 ] && export WINELOADER=/usr/lib/wine/wine64
  mkdir -p "$WINEPREFIX"
  WINE="${WINELOADER:-wine}"
  # The persistent server starts under the display (measured: otherwise no window opens),
  # with detached streams: each test then starts in a fraction of a second.
  start_display || return 1
  wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout 300 "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Windows not managed by a window manager (there is none): Wine otherwise waits two seconds
  # for one each time a window is hidden (measured).
  timeout 120 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1 || true
}
stop_wine() {
  timeout 60 wineserver -k </dev/null >/dev/null 2>&1 || true
  kill "$XVFB_PID" 2>/dev/null || true
}

run_win64_tests() {
  log "win64 tests under Wine"
  local status=0
  start_wine || return 1
  rm -rf "$ROOT/build/win64/screenshots"
  ctest --test-dir "$ROOT/build/win64" --output-on-failure -j "$JOBS" </dev/null || status=$?
  stop_wine
  echo "pictures of the dialogs the tests answered: build/win64/screenshots/"
  return $status
}

run_wine_benchmarks() {
  log "export: the whole export against a bare compression (Wine)"
  local status=0
  start_wine || return 1
  timeout 3600 "$WINE" "$ROOT/build/win64/bench/export_bench.exe" </dev/null || status=$?
  log "FIF: each sample written by the compressor and reopened whole and at 2x through the plug-in, against fxdec32 alone (PNGs in build/demo/)"
  mkdir -p "$ROOT/build/demo"
  timeout 3600 "$WINE" "$ROOT/build/win64/bench/fif_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2FIF" \
    "Z:$ROOT/build/demo" 5 </dev/null || status=$?
  log "VXL: each sample saved through the plug-in and reopened whole, at 4x HQ and at 1/4, against the codec engine alone"
  timeout 3600 "$WINE" "$ROOT/build/win64/bench/vxl_read_bench.exe" "Z:$ROOT/build/win64/plugins/Orvanta2" \
    "Z:$ROOT/build/demo/vxl-read" 5 </dev/null || status=$?
  log "VXL: the open dialog's crop preview on large files, against the codec engine alone on the same bytes"
  timeout 1800 "$WINE" "$ROOT/build/win64/bench/preview_bench.exe" 9 </dev/null || status=$?
  stop_wine
  return $status
}

run_vxl_demo() {
  log "the main job: sample images saved as VXL through the format plug-in and reopened (Wine)"
  local status=0
  rm -rf "$ROOT/build/demo"
  start_wine || return 1
  timeout 1800 "$WINE" "$ROOT/build/win64/plugins/ovhost.exe" demo \
    "$ROOT/build/win64/plugins/Orvanta2/Orvanta 2.8bi" "$ROOT/build/demo" "$ROOT/tests/images" </dev/null || status=$?
  stop_wine
  echo "pictures: build/demo/"
  return $status
}

run_fuzz() {
  log "fuzz targets, bounded time each"
  # Each target runs for a fixed time on one core: side by side they take no less fuzzing.
  ctest --test-dir "$ROOT/build/fuzz" --output-on-failure -j "$JOBS"
}

run_benchmarks() {
  log "benchmarks"
  for program in "$ROOT"/build/native/bench/*; do
    [ -x "$program" ] && [ -f "$program" ] || continue
    log "$(basename "$program")"
    "$program"
  done
}

# Sourced by a tool of .ci/, which wants the functions above and nothing run.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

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
    build_native
    build_win64
    run_vxl_demo
    run_benchmarks
    run_wine_benchmarks
    log "lossless coding against OpenJPEG"
    "$ROOT/bench/codec/CompareOpenJpeg.sh"
    log "decoding at full size, 1/2 and 1/4 against OpenJPEG"
    "$ROOT/bench/vxl/CompareDecodeOpenJpeg.sh"
    ;;
  *)
    echo "usage: $0 test | demo" >&2
    exit 2
    ;;
esac
