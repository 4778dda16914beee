#!/usr/bin/env bash
# Names mean one file to the user and to the host, through run.sh as a user runs ./ovhost:
# - a name Windows would read as another, or cannot name, is refused before anything is
#   written, with words that name the rule: a trailing dot or space, a device name last, each
#   character Windows does not allow in the last part, a folder ending in a dot or holding a
#   backslash (which Windows splits whatever name it is given), a folder that is there only in
#   another letter case (ASCII, Greek, accented Latin), a file that is there only in another
#   letter case (ASCII, Cyrillic); the folder is left as it was;
# - a name in folders Windows cannot name as they are (a colon, * and ?, a quote, a name
#   ending in one line break or two) or that are devices to Windows as a last part (aux, con.d,
#   nul) writes there, as does a run whose current folder is such, and the names are told as
#   typed; an export into such a folder its plug-in cannot be handed by name (one only Wine's
#   own form of a name reaches, a device), and a plug-in in one only that form reaches, are
#   refused with words;
# - a name whose folders this system resolves otherwise than Windows would ("lnk/../b", lnk a
#   link to a folder elsewhere; "-lnk/../b", which no option takes) names the file this system
#   means, and a host process killed while it writes there leaves no temporary file behind,
#   there or where Windows would have put it.
# Every wait is for a state, bounded in time.
# Usage: OvhostNames.sh <run.sh> <format plug-in> <file.vxl> <image.png> <scratch folder> <export plug-in>
set -u
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
run=$1 format=$2 vxl=$3 png=$4 folder=$5 export=$6
rm -rf "$folder"
nl=$'\n'
mkdir -p "$folder/b" "$folder/b." "$folder/elsewhere/sub" "$folder/elsewhere/b" "$folder/q'\"x" "$folder/-d" \
  "$folder/δέ" "$folder/été" "$folder/aux/x" "$folder/con.d/x" "$folder/nul/x" "$folder/shots 10:00" "$folder/q*?" \
  "$folder/d" "$folder/d$nl" "$folder/d$nl$nl" "$folder/a\\b"
cp "$vxl" "$folder/keep.vxl"
cp "$vxl" "$folder/sp.vxl"
cp "$vxl" "$folder/out.vxl"
cp "$vxl" "$folder/elsewhere/b/in.vxl"
cp "$png" "$folder/camera.png"
cp "$png" "$folder/фото.png"
cp "$png" "$folder/q*?/pic.png"
cp "$png" "$folder/d$nl/pic.png"
printf OLD >"$folder/d/out.vxl"
cp -r "$(dirname "$format")" "$folder/d$nl/plug"
ln -s elsewhere/sub "$folder/lnk"
ln -s elsewhere/sub "$folder/-lnk"
cd "$folder" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
listing() { ls -lRA --time-style=+%s.%N . | grep -v '^total'; }

# The plug-in a command drives, and its arguments: input and output ("-" for none).
plugin_for() { if [ "$1" = export ]; then echo "$export"; else echo "$format"; fi; }
arguments() { if [ "$2" = - ]; then printf '%s\0' "$1"; else printf '%s\0' "$1" "$2"; fi; }

# command, input, output, the words that must be said and the plug-in when not the command's
# own, a tab between them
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
  "save${T}camera.png${T}q${nl}x.vxl${T}holds a line break"
  "save${T}camera.png${T}aux.png${T}the name \"aux.png\" is a device to Windows"
  "save${T}camera.png${T}com1${T}the name \"com1\" is a device to Windows"
  "save${T}camera.png${T}aux/x/nul.vxl${T}the name \"nul.vxl\" is a device to Windows"
  "save${T}camera.png${T}a:b.png${T}the name \"a:b.png\" holds :,"
  "save${T}camera.png${T}shots 10:00/a:b.vxl${T}the name \"a:b.vxl\" holds :,"
  "save${T}camera.png${T}d${nl}/o${nl}${T}the name \"o${nl}\" holds a line break"
  "save${T}camera.png${T}a\\b/out.vxl${T}the name \"a\\b\" holds \\,"
  "open${T}keep.vxl${T}b./out.png${T}the name \"b.\" ends in a dot"
  "open${T}keep.vxl${T}B/out.png${T}cannot write B/out.png: the folder B does not exist"
  "open${T}keep.vxl${T}ΔΈ/out.png${T}cannot write ΔΈ/out.png: the folder ΔΈ does not exist"
  "open${T}keep.vxl${T}ÉTÉ/out.png${T}cannot write ÉTÉ/out.png: the folder ÉTÉ does not exist"
  "open${T}keep.vxl${T}-D/o3.png${T}cannot write -D/o3.png: the folder -D does not exist"
  "open${T}keep.vxl${T}Out.vxl${T}Windows takes it for out.vxl, which differs from \"Out.vxl\" in letter case only"
  "open${T}keep.vxl${T}Фото.png${T}Windows takes it for фото.png, which differs from \"Фото.png\" in letter case only"
  "read${T}Keep.vxl${T}o.png${T}Keep.vxl: Windows takes it for keep.vxl"
  "save${T}sp.vxl ${T}o.vxl${T}the name \"sp.vxl \" ends in a space"
  "export${T}camera.png${T}aux${T}names the folder aux by itself, and Windows takes \"aux\" for a device"
  "export${T}camera.png${T}d${nl}${T}cannot export into d${nl}: Windows reaches the folder d${nl} only by Wine's own"
  "export${T}d${nl}/pic.png${T}-${T}cannot export d${nl}/pic.png by the save dialog, which starts in its folder"
  "save${T}camera.png${T}pl.vxl${T}Windows reaches its folder only by Wine's own form${T}d${nl}/plug/${format##*/}"
)
before=$(listing)
for c in "${cases[@]}"; do
  IFS=$T read -r -d '' command input output words plugin < <(printf '%s\0' "$c")
  mapfile -d '' -t args < <(arguments "$input" "$output")
  said=$("$run" ovhost "$command" "${plugin:-$(plugin_for "$command")}" "${args[@]}" 2>&1)
  status=$?
  run_of="$command of \"$input\" to \"$output\""
  echo "$run_of: status $status: $said"
  [ $status -eq 1 ] || fail "$run_of ended with status $status, not 1"
  # Windows's console ends each line, one inside a name too, with a carriage return.
  [[ ${said//$'\r'/} == *"$words"* ]] || fail "$run_of did not say: $words"
  if [ "$(listing)" != "$before" ]; then
    fail "$run_of changed the folder:"
    diff <(echo "$before") <(listing)
    before=$(listing)
  fi
done

# The folder to run in, command, input, output and the one file the run must add, which is
# where this system finds the output (lnk/../b is elsewhere/b here), a tab between them. Each
# run says the names as typed.
works=(
  ".${T}open${T}keep.vxl${T}lnk/../b/out.png${T}elsewhere/b/out.png"
  ".${T}open${T}keep.vxl${T}-lnk/../b/o1.png${T}elsewhere/b/o1.png"
  ".${T}read${T}-lnk/../b/in.vxl${T}rd.png${T}rd.png"
  ".${T}open${T}keep.vxl${T}aux/x/o6.png${T}aux/x/o6.png"
  ".${T}open${T}keep.vxl${T}con.d/x/o7.png${T}con.d/x/o7.png"
  ".${T}open${T}keep.vxl${T}nul/x/o8.png${T}nul/x/o8.png"
  ".${T}open${T}keep.vxl${T}aux/o9.png${T}aux/o9.png"
  "con.d${T}save${T}../camera.png${T}here.vxl${T}con.d/here.vxl"
  ".${T}save${T}camera.png${T}shots 10:00/out.vxl${T}shots 10:00/out.vxl"
  "shots 10:00${T}save${T}../camera.png${T}here.vxl${T}shots 10:00/here.vxl"
  ".${T}save${T}camera.png${T}q*?/y.vxl${T}q*?/y.vxl"
  ".${T}open${T}keep.vxl${T}q'\"x/out.png${T}q'\"x/out.png"
  ".${T}export${T}camera.png${T}shots 10:00${T}shots 10:00/camera.fif"
  ".${T}export${T}q*?/pic.png${T}-${T}q*?/pic.fif"
  ".${T}export${T}d${nl}/pic.png${T}nul/x${T}nul/x/pic.fif"
  ".${T}save${T}camera.png${T}d${nl}/out.vxl${T}d${nl}/out.vxl"
  ".${T}save${T}camera.png${T}d${nl}${nl}/out.vxl${T}d${nl}${nl}/out.vxl"
)
files() { find . -type f -printf x | wc -c; }
for c in "${works[@]}"; do
  IFS=$T read -r -d '' here command input output adds < <(printf '%s\0' "$c")
  options=()
  [ "$command" = open ] && options=(--percent 25)
  before=$(files)
  mapfile -d '' -t args < <(arguments "$input" "$output")
  said=$(cd "$here" && "$run" ovhost "$command" "$(plugin_for "$command")" "${args[@]}" "${options[@]}" 2>&1)
  status=$?
  run_of="$command of \"$input\" to \"$output\" in $here"
  echo "$run_of: status $status: $said"
  [ $status -eq 0 ] || fail "$run_of ended with status $status"
  case $command in
    save) words="saved $output: " ;;
    export) words="exported $input as $adds" ;;
    *) words="wrote $output" ;;
  esac
  [[ ${said//$'\r'/} == *"$words"* ]] || fail "$run_of did not say: $words"
  [ -f "$adds" ] && [ -s "$adds" ] || fail "$run_of did not write \"$adds\""
  [ "$(files)" -eq $((before + 1)) ] || fail "$run_of made $(($(files) - before)) files, not 1"
done
[ "$(cat d/out.vxl)" = OLD ] || fail "a save into a folder ending in a line break changed d/out.vxl"

# An open killed while it writes its (large) picture, through the link and into a folder only
# Wine's own form of a path reaches: no temporary is left anywhere, nor the picture.
writing() { find . -name '~ov*.tmp' -size +0 2>/dev/null | grep -q .; }
for big in lnk/../b/big.png "d$nl/big2.png"; do
  "$run" ovhost open "$format" keep.vxl "$big" --size 8000x8000 --speed turbo >killed.log 2>&1 &
  open=$!
  pattern="${big##*/}"
  pattern="/${pattern//./\\.}"
  if wait_for 300 writing && [ -n "$(host_process "$pattern")" ]; then
    kill -KILL "$(host_process "$pattern")"
  else
    fail "the open to \"$big\" never started writing its picture"
  fi
  status=0
  wait $open || status=$?
  cat killed.log
  [ $status -ne 0 ] || fail "the killed open to \"$big\" ended with status 0"
  leftovers=$(find . -name '~ov*' -o -name "${big##*/}")
  [ -z "$leftovers" ] || fail "the killed open to \"$big\" left $leftovers"
done
exit $failed
