#!/usr/bin/env bash
# Names mean one file to the user and to the host, through run.sh as a user runs ./ovhost:
# - a name Windows would read as another, or cannot name, is refused before anything is
#   written, with words that name the rule: a trailing dot or space, a device name, each
#   character Windows does not allow, a folder so named, a folder that is there only in
#   another letter case, a file that is there only in another letter case; the folder is left
#   as it was;
# - a name whose folders this system resolves otherwise than Windows would ("lnk/../b", lnk a
#   link to a folder elsewhere) names the file this system means, and a host process killed
#   while it writes there leaves no temporary file behind, there or where Windows would have
#   put it.
# Every wait is for a state, bounded in time.
# Usage: OvhostNames.sh <run.sh> <format plug-in> <file.vxl> <image.png> <scratch folder>
set -u
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
run=$1 plugin=$2 vxl=$3 png=$4 folder=$5
rm -rf "$folder"
mkdir -p "$folder/b" "$folder/b." "$folder/elsewhere/sub" "$folder/elsewhere/b" "$folder/q'\"x"
cp "$vxl" "$folder/keep.vxl"
cp "$vxl" "$folder/sp.vxl"
cp "$vxl" "$folder/out.vxl"
cp "$png" "$folder/camera.png"
ln -s elsewhere/sub "$folder/lnk"
cd "$folder" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
listing() { ls -lRA --time-style=+%s.%N . | grep -v '^total'; }

# command, input, output and the words that must be said, a tab between them
T=$'\t'
cases=(
  "save${T}camera.png${T}keep.vxl.${T}the name \"keep.vxl.\" ends in a dot, which Windows drops"
  "save${T}camera.png${T}sp.vxl ${T}the name \"sp.vxl \" ends in a space, which Windows drops"
  "save${T}camera.png${T}nul.vxl${T}the name \"nul.vxl\" is a device to Windows"
  "save${T}camera.png${T}Com3${T}the name \"Com3\" is a device to Windows"
  "save${T}camera.png${T}q\"x.vxl${T}holds \", which Windows does not allow in a name"
  "save${T}camera.png${T}q*.vxl${T}holds *,"
  "save${T}camera.png${T}q:.vxl${T}holds :,"
  "save${T}camera.png${T}q<.vxl${T}holds <,"
  "save${T}camera.png${T}q>.vxl${T}holds >,"
  "save${T}camera.png${T}q?.vxl${T}holds ?,"
  "save${T}camera.png${T}q|x.vxl${T}holds |,"
  "save${T}camera.png${T}q\\x.vxl${T}holds \\,"
  "save${T}camera.png${T}q"$'\n'"x.vxl${T}holds a line break"
  "open${T}keep.vxl${T}q'\"x/out.png${T}the name \"q'\"x\" holds \""
  "open${T}keep.vxl${T}b./out.png${T}the name \"b.\" ends in a dot"
  "open${T}keep.vxl${T}B/out.png${T}cannot write B/out.png: the folder B does not exist"
  "open${T}keep.vxl${T}Out.vxl${T}Windows takes it for out.vxl, which differs from \"Out.vxl\" in letter case only"
  "read${T}Keep.vxl${T}o.png${T}Keep.vxl: Windows takes it for keep.vxl"
  "save${T}sp.vxl ${T}o.vxl${T}the name \"sp.vxl \" ends in a space"
)
before=$(listing)
for c in "${cases[@]}"; do
  IFS=$T read -r -d '' command input output words < <(printf '%s\0' "$c")
  said=$("$run" ovhost "$command" "$plugin" "$input" "$output" 2>&1)
  status=$?
  echo "$command $input $output: status $status: $said"
  [ $status -eq 1 ] || fail "$command to \"$output\" ended with status $status, not 1"
  printf '%s' "$said" | grep -qF -- "$words" || fail "$command to \"$output\" did not say: $words"
  if [ "$(listing)" != "$before" ]; then
    fail "$command to \"$output\" changed the folder:"
    diff <(echo "$before") <(listing)
    before=$(listing)
  fi
done

# lnk/../b is elsewhere/b here, and there the open writes.
"$run" ovhost open "$plugin" keep.vxl lnk/../b/out.png --percent 25 || fail "the open to lnk/../b/out.png failed"
[ -f elsewhere/b/out.png ] || fail "the open to lnk/../b/out.png did not write elsewhere/b/out.png"
[ ! -e b/out.png ] || fail "the open to lnk/../b/out.png wrote b/out.png"

# The same open killed while it writes its (large) picture: no temporary is left anywhere.
writing() { find b elsewhere/b -name '~ov*.tmp' -size +0 2>/dev/null | grep -q .; }
"$run" ovhost open "$plugin" keep.vxl lnk/../b/big.png --size 8000x8000 --speed turbo >killed.log 2>&1 &
open=$!
big='lnk/\.\./b/big\.png'
if wait_for 300 writing && [ -n "$(host_process "$big")" ]; then
  kill -KILL "$(host_process "$big")"
else
  fail "the open never started writing its picture"
fi
status=0
wait $open || status=$?
cat killed.log
[ $status -ne 0 ] || fail "the killed open ended with status 0"
leftovers=$(find b elsewhere -name '~ov*')
[ -z "$leftovers" ] || fail "the killed open left $leftovers"
[ ! -e elsewhere/b/big.png ] && [ ! -e b/big.png ] || fail "the killed open left its picture"
exit $failed
