#!/usr/bin/env bash
# The builds ./ovhost makes, in a tree of run.sh alone whose build is a stand-in cmake (which
# notes each call, makes the launcher and the host's files once, and fails when told) and
# which finds every package it needs installed. One run after another:
# - the first run, whose build fails at once, says where its build's logs are, and they are
#   there when it says so; it ends non-zero and runs nothing;
# - the first run whose build succeeds says it builds first, then runs the host;
# - a run of a tree unchanged since its last build builds nothing and says nothing of it;
# - a run of a tree whose sources changed since (a file edited, one added, one removed, an older
#   file moved in, a folder of older files moved in, an older file copied over one keeping its
#   time) rebuilds and says so, then runs the host; a file that came in with an older time is
#   given one after what the last build made, so that ninja sees it; a change to the tests
#   alone, which ./ovhost does not run, builds nothing;
# - a rebuild that fails says so, ends non-zero and runs nothing, and the next run builds again;
# - a change made while a build runs is built by the next run;
# - two runs started at once after a change make one build: the second waits for the first's
#   (saying so, as the first's is held long), then runs without building (the stand-in's note
#   of two builds at once is checked first).
# Every wait is for a state, bounded in time.
# Usage: FirstBuildLog.sh <run.sh> <scratch folder>
set -u
run=$1 folder=$2
tree="$folder/tree"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
rm -rf "$folder"
mkdir -p "$tree" "$folder/bin" "$folder/outside/folder"
cp "$run" "$tree/run.sh"
# Files of the tree and files to move in later, older than every build.
mkdir -p "$tree/src" "$tree/tests"
echo 'int t;' >"$tree/tests/t.cpp"
echo 'int a;' >"$tree/src/a.cpp"
echo 'int b;' >"$tree/src/b.cpp"
echo 'int old;' >"$folder/outside/old.cpp"
echo 'int older;' >"$folder/outside/folder/older.cpp"
echo 'int a = 1;' >"$folder/outside/a.cpp"
touch -d 2001-01-01 "$folder/outside/old.cpp" "$folder/outside/folder/older.cpp" "$folder/outside/folder" \
  "$folder/outside/a.cpp"
# The stand-in build. Switches, files beside the tree: fail (every call fails), hold (the win64
# build waits while it is there), edit (the win64 build edits a source as it runs, once the
# clock has passed its start). Two win64 builds at once are noted in overlap.
cat >"$folder/bin/cmake" <<'EOF'
#!/usr/bin/env bash
top="$TREE/.."
echo "$*" >>"$top/calls"
for part in tools win64; do
  [ -e "$TREE/build/$part/build.log" ] && echo "$TREE/build/$part/build.log" >>"$top/seen"
done
[ ! -e "$top/fail" ] || exit 1
[ "$1" = --build ] || exit 0
case $2 in
  */tools)
    mkdir -p "$2/bin"
    [ -e "$2/bin/ovlaunch" ] || printf '#!/bin/sh\necho "host ran"\n' >"$2/bin/ovlaunch"
    chmod +x "$2/bin/ovlaunch"
    ;;
  */win64)
    mkdir "$top/building" 2>/dev/null || echo "two builds at once" >>"$top/overlap"
    for ((i = 0; i < 6000; i++)); do [ -e "$top/hold" ] || break; sleep 0.02; done
    if [ -e "$top/edit" ]; then
      until [ "$top/tick" -nt "$top/calls" ]; do touch "$top/tick"; done
      echo '// edited while it built' >>"$TREE/src/a.cpp"
    fi
    p="$2/plugins"
    mkdir -p "$p/Orvanta2" "$p/Orvanta2FIF" "$p/Fractal"
    for f in "$p/ovhost.exe" "$p/Orvanta2/Orvanta 2.8bi" "$p/Orvanta2FIF/Orvanta 2 FIF.8bi" "$p/Fractal/fractal.8be"; do
      [ -e "$f" ] || : >"$f"
    done
    chmod +x "$p/ovhost.exe"
    rmdir "$top/building" 2>/dev/null
    ;;
esac
EOF
printf '#!/bin/sh\necho "install ok installed"\n' >"$folder/bin/dpkg-query"
chmod +x "$folder/bin/cmake" "$folder/bin/dpkg-query"
# The stand-in notes two builds at once: two started together in a tree of its own, the first
# held until the second has started.
apart="$folder/apart"
mkdir -p "$apart/tree"
touch "$apart/hold"
TREE="$apart/tree" "$folder/bin/cmake" --build "$apart/tree/build/win64" &
held=$!
wait_for 60 test -d "$apart/building" || fail "the stand-in's first build did not start"
TREE="$apart/tree" "$folder/bin/cmake" --build "$apart/tree/build/win64" &
second=$!
wait_for 60 test -e "$apart/overlap" || fail "the stand-in did not note two builds at once"
rm "$apart/hold"
wait $held $second

# One ./ovhost run from the scratch folder: its words in said, its status, and the number of
# calls of the build it made in calls_made.
calls() { cat "$folder/calls" 2>/dev/null | wc -l; }
ovhost_run() {
  local before
  before=$(calls)
  status=0
  said=$(cd "$folder" && TREE="$tree" PATH="$folder/bin:$PATH" "$tree/run.sh" ovhost --help 2>&1) || status=$?
  calls_made=$(($(calls) - before))
}
# The run's outcome against what the row expects: first (built first, ran), rebuilt (rebuilt,
# ran), none (built nothing, said nothing, ran), failed (its build failed, ran nothing).
check() {  # row, expected
  local first was=$failed
  first=$(head -n 1 <<<"$said")
  case $2 in
    first | rebuilt)
      local words="ovhost: building the stand-in host and the plug-ins first"
      [ "$2" = first ] || words="ovhost: rebuilding what changed in the tree since its last build"
      [[ $first == "$words"* ]] || fail "$1: the first line is not \"$words ...\": $first"
      [ "$calls_made" -gt 0 ] || fail "$1: the run built nothing"
      [ $status -eq 0 ] && [ "$(tail -n 1 <<<"$said")" = "host ran" ] || fail "$1: the host did not run after the build ($status)"
      ;;
    none)
      [ "$calls_made" -eq 0 ] || fail "$1: the run built ($calls_made calls of cmake)"
      [ $status -eq 0 ] && [ "$said" = "host ran" ] || fail "$1: the run said more than the host, or ended with $status: $said"
      ;;
    failed)
      [ $status -ne 0 ] || fail "$1: a run whose build failed ended with status 0"
      grep -q '^ovhost: the build failed' <<<"$said" || fail "$1: the run did not say its build failed"
      ! grep -q 'host ran' <<<"$said" || fail "$1: the host ran after a failed build"
      ;;
  esac
  [ ! -e "$folder/overlap" ] || fail "$1: $(cat "$folder/overlap")"
  [ $failed -eq $was ] || echo "$1: the run said: $said"
}
# Waits until the clock is past the last build's calls, so that a change made now is later
# than that build's start, as a user's is.
past_build() { until [ "$folder/tick" -nt "$folder/calls" ]; do touch "$folder/tick"; done; }

touch "$folder/fail"
ovhost_run
check "a first run whose build failed" failed
first=$(head -n 1 <<<"$said")
[[ $first == "ovhost: building the stand-in host and the plug-ins first"* ]] || fail "the first line is not the build's: $first"
logs=$(grep -o "$folder/tree/build/[a-z0-9]*/build.log" <<<"$first")
[ -n "$logs" ] || fail "the first line names no log: $first"
for log in $logs; do
  grep -qxF "$log" "$folder/seen" 2>/dev/null || fail "$log, named in the first line, was not there as the build started"
done
rm "$folder/fail"
ovhost_run
check "a first run whose build succeeded" first
ovhost_run
check "an unchanged tree" none

built="$tree/build/win64/plugins/ovhost.exe"  # made by the first build, kept since
past_build
echo '// edited' >>"$tree/src/a.cpp"
ovhost_run
check "a source edited" rebuilt
ovhost_run
check "a source edited, built" none
past_build
echo 'int c;' >"$tree/src/c.cpp"
ovhost_run
check "a file added" rebuilt
past_build
rm "$tree/src/b.cpp"
ovhost_run
check "a file removed" rebuilt
past_build
mv "$folder/outside/old.cpp" "$tree/src/old.cpp"
ovhost_run
check "an older file moved in" rebuilt
[ "$tree/src/old.cpp" -nt "$built" ] || fail "the older file moved in is not newer than what the build made"
past_build
mv "$folder/outside/folder" "$tree/src/folder"
ovhost_run
check "a folder of older files moved in" rebuilt
[ "$tree/src/folder/older.cpp" -nt "$built" ] || fail "the older file in the folder moved in is not newer than what the build made"
past_build
cp -p "$folder/outside/a.cpp" "$tree/src/a.cpp"  # written in place, its folder unchanged
ovhost_run
check "an older file copied over a source, keeping its time" rebuilt
[ "$tree/src/a.cpp" -nt "$built" ] || fail "the older file copied over a source is not newer than what the build made"
ovhost_run
check "a tree unchanged since files were moved in" none
past_build
echo '// edited' >>"$tree/tests/t.cpp"
ovhost_run
check "a test edited" none

past_build
echo '// edited again' >>"$tree/src/a.cpp"
touch "$folder/fail"
ovhost_run
check "a rebuild that failed" failed
rm "$folder/fail"
ovhost_run
check "the run after a rebuild that failed" rebuilt

touch "$folder/edit"
past_build
echo '// edited before the build' >>"$tree/src/c.cpp"
ovhost_run
check "a rebuild while a source is edited" rebuilt
rm "$folder/edit"
ovhost_run
check "the run after a source was edited while it built" rebuilt
ovhost_run
check "the tree built since" none

# Two runs at once: the first's build held until the second says it waits.
past_build
echo '// edited for two runs' >>"$tree/src/a.cpp"
before=$(grep -cF -- "--build $tree/build/win64 " "$folder/calls")
touch "$folder/hold"
(cd "$folder" && TREE="$tree" PATH="$folder/bin:$PATH" "$tree/run.sh" ovhost --help >"$folder/first.log" 2>&1) &
one=$!
wait_for 60 test -d "$folder/building" || fail "the first of two runs did not start its build"
(cd "$folder" && TREE="$tree" PATH="$folder/bin:$PATH" "$tree/run.sh" ovhost --help >"$folder/second.log" 2>&1) &
two=$!
wait_for 60 grep -qs '^ovhost: waiting for the build another run' "$folder/second.log" ||
  fail "the second of two runs did not say it waits for the first's build"
rm "$folder/hold"
wait_for 120 eval '! kill -0 $one 2>/dev/null && ! kill -0 $two 2>/dev/null' || { kill $one $two 2>/dev/null; fail "two runs did not end"; }
wait $one && [ "$(tail -n 1 "$folder/first.log")" = "host ran" ] || fail "the first of two runs did not run the host"
wait $two && [ "$(tail -n 1 "$folder/second.log")" = "host ran" ] || fail "the second of two runs did not run the host"
! grep -q '^ovhost: \(re\)\?building' "$folder/second.log" || fail "the second of two runs built too: $(cat "$folder/second.log")"
[ "$(grep -cF -- "--build $tree/build/win64 " "$folder/calls")" -eq $((before + 1)) ] || fail "two runs at once made more than one build"
[ ! -e "$folder/overlap" ] || fail "two runs at once: $(cat "$folder/overlap")"
exit $failed
