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
#   there or where Windows would have put it;
# - a folder whose short name another entry beside it bears as its real name (in either letter
#   case) is still the folder written into and read from, by name and as the current folder,
#   and the twin is left as it was; an export into it is refused;
# - a name holding bytes that are not UTF-8 (each byte 0x80 to 0xff alone, overlong forms, a
#   surrogate), in the name, in a folder a link leads to or in the current folder, is refused
#   with words before anything starts, and the file Wine would have named instead stays as it
#   was; a host given such a folder all the same says so in words, not with a crash;
# - a name at a drive's root (C:\...) writes there; "c:/..." beside a folder named c: is that
#   folder; an export of an image named by drive (C:\...) writes beside it from a current folder
#   only Wine's own form of a path reaches;
# - a name Windows takes for another file than this system finds there (the short name Wine
#   gives "long file name.vxl", in upper, lower and mixed case) is refused with both names on
#   save, read, open and export (given a folder, and by its dialog), and that file stays as it
#   was; a host run without ./ovhost's launcher, given a link to a name that is not UTF-8,
#   which Windows would name with U+FFFD, refuses it;
# - a write through a link (a save, an open's channel PNG, an export, a dialog's picture, the
#   demo) goes to the link's file by this system's exact name, where Windows would name
#   another (a trailing dot or space, a backslash, a byte that is not UTF-8, a twin in another
#   letter case, a folder ending in a dot): the link stays, the twin stays as it was;
# - every file a command writes is judged by the name its writer uses: the demo's pictures (a
#   twin in another letter case, or the short name of another file, in its folder), the
#   export's FIF file as the plug-in names it (".png" exports ".fif", beside ".FIF"), a link
#   at the export's file name (its file written and the link kept, a link to no file refused),
#   and the export by its dialog from a folder named with capitals, which the dialog hands
#   back in lower case beside a twin of that name (the file goes beside the image);
# - a folder given as a folder (the export's, the demo's, --screenshots) that is not here
#   under its name but is Wine's short name of another is not that other: the export is
#   refused, the demo's and the pictures' folders are made under the name, and the other
#   stays as it was; --screenshots into a folder named in Cyrillic keeps its pictures there;
# - the demo and the dialogs' pictures beside a twin of an output in another letter case refuse
#   that output and leave the twin as it was; an export asked to show its dialogs is refused a
#   folder and a quality;
# - a name ending in / names a folder: save, write, read and open refuse it (a new name, a
#   file's, a link's) and change nothing; an empty name is told as no name given; a link whose
#   file lies in a folder that cannot be written (immutable, where the file system takes that)
#   is refused in words naming that folder;
# - a demo over a folder reads each entry by its exact name, says which images it skipped and
#   what each is (a name Windows cannot take, one that is not UTF-8 beside its U+FFFD twin, a
#   link to no file, a named pipe), and its verdict counts them.
# Every wait is for a state, bounded in time.
# Usage: OvhostNames.sh <run.sh> <format plug-in> <file.vxl> <image.png> <scratch folder> <export plug-in>
set -u
# shellcheck source=support/WaitFor.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/WaitFor.sh"
# shellcheck source=support/FailuresFirst.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/FailuresFirst.sh"
run=$1 format=$2 vxl=$3 png=$4 folder=$5 export=$6
# A run cut short may have left its folder that cannot be written so.
chattr -i "$folder/imm" 2>/dev/null
rm -rf "$folder"
mkdir -p "$(dirname "$folder")"
failures_first "$folder.log"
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
# Twins: the short name Wine gives "shots 10:00", borne by another folder as its real name, in
# lower case beside one and in upper case beside the other. The twin holds an "in.vxl" that is
# no picture: a read of it fails.
mkdir -p "$folder/tw/shots 10:00" "$folder/tw2/shots 10:00"
cp "$vxl" "$folder/tw/shots 10:00/in.vxl"
root=$(cd "$(dirname "$run")" && pwd)
launcher=$root/build/tools/bin/ovlaunch prefix=$root/build/win64/wineprefix
# The short name Wine lists for an entry of a folder (full paths here), file or folder, by its
# own dir: the word before the entry's name (its size or <DIR> where it has none).
# A listing that does not show the entry (its run cut short, as a busy machine's Wine start may
# be) is asked for again, twice at most; what the runs said goes to the log.
short_name() {  # folder, entry
  local try listed shown
  for try in 1 2 3; do
    listed=$("$launcher" run "$prefix" --timeout 120 --wine -- cmd /c "dir /x Z:${1//\//\\}" | tr -d '\r')
    shown=$(awk -v n=" $2" 'substr($0, length($0) - length(n) + 1) == n { $0 = substr($0, 1, length($0) - length(n)); print $NF; exit }' \
      <<<"$listed")
    [ -z "$shown" ] || break
  done
  echo "$shown"
}
twin=$(short_name "$folder/tw" "shots 10:00")
case $twin in
  *"~"*) ;;
  *) fail "Wine lists no short name for \"shots 10:00\" (\"$twin\"): the twin rows test nothing"; exit 1 ;;
esac
mkdir "$folder/tw/${twin,,}" "$folder/tw2/$twin"
printf OLD >"$folder/tw/${twin,,}/out.vxl"
printf OLD >"$folder/tw/${twin,,}/in.vxl"
printf OLD >"$folder/tw2/$twin/out.vxl"
# What Wine would name in place of names that are not UTF-8: each such byte becomes U+FFFD.
fffd=$'\xef\xbf\xbd'
mkdir "$folder/d$fffd" "$folder/"$'\xff' "$folder/x"$'\xc3' "$folder/"$'\xed\xa0\x80'
printf OLD >"$folder/victim$fffd.vxl"
cp "$vxl" "$folder/in$fffd.vxl"
ln -s $'\xff' "$folder/lnk8"
mkdir "$folder/c:"
# Files a name may be taken for by Wine's short names, and links whose files' names are not
# UTF-8 (beside what Wine would name instead).
printf OLD >"$folder/long file name.vxl"
printf OLD >"$folder/output picture.png"
printf OLD >"$folder/the victim picture.fif"
long=$(short_name "$folder" "long file name.vxl") outp=$(short_name "$folder" "output picture.png")
victim=$(short_name "$folder" "the victim picture.fif")
for s in "$long" "$outp" "$victim"; do
  case $s in
    *"~"*) ;;
    *) fail "Wine lists no short name for a long file name (\"$s\"): the short-name rows test nothing"; exit 1 ;;
  esac
done
cp "$png" "$folder/${victim%.*}.png"
# Folders given as folders by Wine's short names of others; the demo's folder holding a twin of
# its picture in another letter case and a file whose short name an image bears; the export's
# file beside a twin of the name the plug-in gives it, and links at its name.
mkdir -p "$folder/long folder name" "$folder/long shots folder" "$folder/f" "$folder/dm"
lzat=$(short_name "$folder" "long folder name") lshots=$(short_name "$folder" "long shots folder")
printf OLD >"$folder/f/.FIF"
cp "$png" "$folder/f/.png"
cp "$png" "$folder/.png"
printf OLD >"$folder/dm/CAMERA.VXL"
printf OLD >"$folder/dm/abcd efgh.vxl"
abcd=$(short_name "$folder/dm" "abcd efgh.vxl")
cp "$png" "$folder/${abcd%.*}.png"
for s in "$lzat" "$lshots" "$abcd"; do
  case $s in
    *"~"*) ;;
    *) fail "Wine lists no short name for a long name (\"$s\"): the rows of folders given as folders test nothing"; exit 1 ;;
  esac
done
cp "$png" "$folder/dead.png"
ln -s nowhere.fif "$folder/dead.fif"
cp "$png" "$folder/tofolder.png"
ln -s elsewhere/sub "$folder/tofolder.fif"
mixed=${long:0:1}$(tr 'A-Z' 'a-z' <<<"${long:1:4}")${long:5}
printf OLD >"$folder/t"$'\xff'".vxl"
printf OLD >"$folder/t$fffd.vxl"
ln -s "t"$'\xff'".vxl" "$folder/lk.vxl"
cd "$folder" || exit 1
# -a: names that are not UTF-8 are listed too, not taken for the end of text.
listing() { ls -lRA --time-style=+%s.%N . | grep -av '^total'; }
# This folder as Windows names it, where it tells the file it found.
winpwd=$(pwd -P)
winpwd="Z:${winpwd//\//\\}"

# The plug-in a command drives, and its arguments: input and output ("-" for none).
plugin_for() { if [ "$1" = export ]; then echo "$export"; else echo "$format"; fi; }
# An output of "" is an empty argument (a field a tab ends cannot be empty).
arguments() {
  if [ "$2" = - ]; then printf '%s\0' "$1"; elif [ "$2" = '""' ]; then printf '%s\0' "$1" ""; else printf '%s\0' "$1" "$2"; fi
}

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
  "export${T}camera.png${T}tw/shots 10:00${T}cannot export into tw/shots 10:00: Windows reaches the folder tw/shots 10:00 only by Wine's own form"
  "read${T}in"$'\xff'".vxl${T}o.png${T}the name \"in\\xff.vxl\" holds the byte 0xff, which is not UTF-8 text"
  "save${T}camera.png${T}d"$'\x80'"/out.vxl${T}the name \"d\\x80/out.vxl\" holds the byte 0x80"
  "save${T}camera.png${T}"$'\xed\xa0\x80'".vxl${T}the name \"\\xed\\xa0\\x80.vxl\" holds the byte 0xed"
  "save${T}camera.png${T}"$'\xc0\xaf'".vxl${T}holds the byte 0xc0"
  "save${T}camera.png${T}"$'\xf4\x90\x80\x80'".vxl${T}holds the byte 0xf4"
  "save${T}camera.png${T}lnk8/out.vxl${T}the path $(pwd -P)/\\xff, where the name \"lnk8\" leads here, holds the byte 0xff"
  "save${T}camera.png${T}$long${T}cannot write $long: Windows takes it for $winpwd\\long file name.vxl, but this system finds no file of that name"
  "save${T}camera.png${T}${long,,}${T}cannot write ${long,,}: Windows takes it for $winpwd\\long file name.vxl, but"
  "save${T}camera.png${T}$mixed${T}cannot write $mixed: Windows takes it for $winpwd\\long file name.vxl, but"
  "read${T}$long${T}o.png${T}$long: Windows takes it for $winpwd\\long file name.vxl, but this system finds no file"
  "open${T}keep.vxl${T}$outp${T}cannot write $outp: Windows takes it for $winpwd\\output picture.png, but"
  "export${T}${victim%.*}.png${T}.${T}cannot export ${victim%.*}.png as ./${victim%.*}.fif: Windows takes it for $winpwd\\the victim picture.fif, but"
  "export${T}${victim%.*}.png${T}-${T}cannot export ${victim%.*}.png as ./${victim%.*}.fif: Windows takes it for $winpwd\\the victim picture.fif, but"
  "export${T}.png${T}f${T}cannot export .png as f/.fif: Windows takes it for $winpwd\\f\\.FIF, but this system finds no file"
  "export${T}f/.png${T}-${T}cannot export f/.png as f/.fif: Windows takes it for $winpwd\\f\\.FIF, but this system finds no file"
  "export${T}camera.png${T}$lzat${T}cannot export into $lzat: the folder $lzat does not exist"
  "export${T}dead.png${T}.${T}cannot export dead.png: cannot write ./dead.fif: it is a symbolic link to no file, which is left as it is"
  "export${T}dead.png${T}-${T}cannot export dead.png: cannot write ./dead.fif: it is a symbolic link to no file, which is left as it is"
  "export${T}tofolder.png${T}-${T}cannot export tofolder.png: cannot write ./tofolder.fif: it is a symbolic link to a folder"
  "demo${T}dm${T}camera.png${T}cannot write dm/camera.vxl: Windows takes it for CAMERA.VXL, which differs from \"camera.vxl\" in letter case only"
  "demo${T}dm${T}${abcd%.*}.png${T}cannot write dm/${abcd%.*}.vxl: Windows takes it for $winpwd\\dm\\abcd efgh.vxl, but this system finds no file"
  "save${T}camera.png${T}new.vxl/${T}cannot write new.vxl/: its name ends in /, so it names a folder"
  "save${T}camera.png${T}out.vxl/${T}cannot write out.vxl/: its name ends in /, so it names a folder"
  "write${T}camera.png${T}out.vxl/${T}cannot write out.vxl/: its name ends in /, so it names a folder"
  "save${T}camera.png${T}lk.vxl/${T}cannot write lk.vxl/: its name ends in /, so it names a folder"
  "read${T}keep.vxl${T}rd.png/${T}cannot write rd.png/: its name ends in /, so it names a folder"
  "open${T}keep.vxl${T}b/o.png/${T}cannot write b/o.png/: its name ends in /, so it names a folder"
  "save${T}camera.png${T}\"\"${T}ovhost: no name given for the file to write"
)
# A link whose file lies in a folder that cannot be written, where folders can be made so.
mkdir imm
printf OLD >imm/t.vxl
ln -s imm/t.vxl lkimm.vxl
if chattr +i imm 2>/dev/null; then
  at_end+=('chattr -i "$folder/imm" 2>/dev/null')
  cases+=("save${T}camera.png${T}lkimm.vxl${T}cannot write lkimm.vxl: the folder $(pwd -P)/imm, where it leads, cannot be written"
    "save${T}camera.png${T}imm/x.vxl${T}cannot write imm/x.vxl: the folder imm cannot be written")
else
  echo "note: no immutable folders here: the rows of a folder that cannot be written are left out" | tee /dev/fd/3
fi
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
  ".${T}save${T}camera.png${T}tw/shots 10:00/out.vxl${T}tw/shots 10:00/out.vxl"
  ".${T}save${T}camera.png${T}tw2/shots 10:00/out.vxl${T}tw2/shots 10:00/out.vxl"
  "tw/shots 10:00${T}save${T}../../camera.png${T}here.vxl${T}tw/shots 10:00/here.vxl"
  ".${T}read${T}tw/shots 10:00/in.vxl${T}rd2.png${T}rd2.png"
  "tw/shots 10:00${T}read${T}in.vxl${T}../../rd3.png${T}rd3.png"
  ".${T}save${T}camera.png${T}c:/x.vxl${T}c:/x.vxl"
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
for old in "tw/${twin,,}/out.vxl" "tw/${twin,,}/in.vxl" "tw2/$twin/out.vxl"; do
  [ "$(cat "$old")" = OLD ] || fail "a run in \"shots 10:00\" changed its twin's $old"
done
[ "$(find "tw/${twin,,}" "tw2/$twin" -type f | wc -l)" -eq 3 ] || fail "a run in \"shots 10:00\" wrote into its twin"

# Folders given as folders by Wine's short names of others, and pictures kept in a folder named
# in Cyrillic: the demo's and the pictures' folders are made under those names, the pictures
# are there, and the folders whose short names they are stay empty.
said=$("$run" ovhost demo "$format" "$lzat" camera.png 2>&1)
status=$?
echo "demo into $lzat: status $status: $said"
[ $status -eq 0 ] && [[ $said == *"verdict: every lossless round trip exact (1 of 1)"* ]] ||
  fail "the demo into $lzat ended with status $status"
[ -s "$lzat/camera.vxl" ] && [ -s "$lzat/camera-4x-hq.png" ] || fail "the demo into $lzat did not write its pictures there"
for shots in "$lshots" "Фото"; do
  said=$("$run" ovhost --screenshots "$shots" export "$export" camera.png 2>&1)
  status=$?
  echo "export keeping its dialogs' pictures in $shots: status $status: $said"
  [ $status -eq 0 ] && [ -s "$shots/dialog-1.png" ] || fail "the export keeping pictures in $shots kept none there (status $status)"
done
[ -z "$(find "long folder name" "long shots folder" -mindepth 1)" ] ||
  fail "a folder given by the short name of another wrote into that one: $(find "long folder name" "long shots folder" -mindepth 1)"

# A demo over a folder of images, read by each entry's exact name as this system lists it:
# every entry named as an image that it does not read is said to be skipped, with what it is
# (a name Windows cannot take, a name that is not UTF-8 beside its U+FFFD twin, which is read
# once and is no picture, a link to no file, a named pipe), and the verdict counts them.
mkdir -p pics
cp "$png" pics/camera.png
cp "$png" pics/.png
cp "$png" "pics/a:b.png"
cp "$png" "pics/q?z.png"
cp "$png" "pics/t"$'\xff'".png"
printf 'no picture' >"pics/t$fffd.png"
cp "$png" "pics/x.png."
cp "$png" "pics/y.png "
ln -s nowhere.png pics/dead.png
mkfifo pics/f.png
said=$("$run" ovhost demo "$format" pics-out pics 2>&1)
status=$?
echo "demo over a folder of ten images: status $status: $said"
[ $status -eq 1 ] || fail "the demo over a folder with images it cannot take ended with status $status, not 1"
for skipped in 'pics/a:b.png: the name "a:b.png" holds :' 'pics/q?z.png: the name "q?z.png" holds ?' \
  'pics/dead.png: it is a symbolic link to no file' 'pics/f.png: it is a named pipe, not a picture' \
  "pics/t$fffd.png is not a PNG or JPEG image" 'pics/t\xff.png: its name holds the byte 0xff, which is not UTF-8 text' \
  'pics/x.png.: the name "x.png." ends in a dot' 'pics/y.png : the name "y.png " ends in a space'; do
  [[ ${said//$'\r'/} == *"skipped: $skipped"* ]] || fail "the demo over a folder did not say: skipped: $skipped"
done
[ "$(grep -c "t$fffd.png" <<<"$said")" -eq 1 ] || fail "the demo over a folder read t$fffd.png more than once"
[[ $said == *"verdict: FAILED: 8 of 10 images skipped, 2 of 2 lossless round trips exact"* ]] ||
  fail "the demo over a folder did not count what it skipped in its verdict"
[ -s pics-out/camera.vxl ] && [ -s pics-out/.png.vxl ] || fail "the demo over a folder did not read camera.png and .png"

# An export over a link, given a folder and by its dialog: the file the link leads to is
# written, and the link stays.
cp "$png" live.png
for into in . -; do
  printf OLD >elsewhere/b/live.fif
  ln -sfn elsewhere/b/live.fif live.fif
  mapfile -d '' -t args < <(arguments live.png "$into")
  said=$("$run" ovhost export "$export" "${args[@]}" 2>&1)
  status=$?
  echo "export over a link, into \"$into\": status $status: $said"
  [ $status -eq 0 ] && [[ $said == *"exported live.png as ./live.fif"* ]] || fail "the export over a link into \"$into\" ended with status $status"
  [ -L live.fif ] && [ "$(readlink live.fif)" = elsewhere/b/live.fif ] || fail "the export over a link into \"$into\" did not keep the link"
  [ "$(head -c 3 elsewhere/b/live.fif)" != OLD ] && [ -s elsewhere/b/live.fif ] ||
    fail "the export over a link into \"$into\" did not write the file the link leads to"
done

# Writes through a link go to the link's file by this system's exact name, whatever Windows
# would make of that name (a trailing dot or space dropped, a backslash read as a folder, a
# byte that is not UTF-8, another letter case), on every writer: a save, an open's channel
# PNG, an export, the picture of a dialog and the demo. The link stays, the file Windows would
# have named stays as it was, and no other file is made. Each row in a folder of its own: the
# command, the link's name, the file it leads to and that file's twin ("-": none).
lab=$root/tests/codec/engine/corpus/handle/lab.vxl
links=(
  "save${T}lk.vxl${T}t.vxl.${T}t.vxl"
  "save${T}lk.vxl${T}t.vxl ${T}t.vxl"
  "save${T}lk.vxl${T}u\\v.vxl${T}u/v.vxl"
  "save${T}lk.vxl${T}e./t.vxl${T}e/t.vxl"
  "save${T}lk.vxl${T}t"$'\xff'".vxl${T}t$fffd.vxl"
  "save${T}lk.vxl${T}"$'\xff'"/t.vxl${T}$fffd/t.vxl"
  "save${T}out.vxl${T}OUT.VXL${T}-"
  "channel${T}o.2.png${T}t.png.${T}t.png"
  "channel${T}o.2.png${T}t.png ${T}t.png"
  "channel${T}o.2.png${T}u\\v.png${T}u/v.png"
  "channel${T}o.2.png${T}O.2.PNG${T}-"
  "export${T}lx.fif${T}t.fif.${T}t.fif"
  "export${T}lx.fif${T}t.fif ${T}t.fif"
  "export${T}lx.fif${T}u\\v.fif${T}u/v.fif"
  "export${T}lx.fif${T}LX.FIF${T}-"
  "pictures${T}dialog-1.png${T}t.png.${T}t.png"
  "pictures${T}dialog-1.png${T}t.png ${T}t.png"
  "pictures${T}dialog-1.png${T}u\\v.png${T}u/v.png"
  "pictures${T}dialog-1.png${T}DIALOG-1.PNG${T}-"
  "demo${T}camera.vxl${T}CAMERA.VXL${T}-"
)
row=0
for c in "${links[@]}"; do
  IFS=$T read -r -d '' command link target twin < <(printf '%s\0' "$c")
  here="links/$((++row))"
  mkdir -p "$here/$(dirname "$target")"
  [ "$twin" = - ] || { mkdir -p "$here/$(dirname "$twin")" && printf VICTIM >"$here/$twin"; }
  printf OLD >"$here/$target"
  ln -s "$target" "$here/$link"
  case $command in
    save) args=(save "$format" ../../camera.png "$link") ;;
    channel) args=(open "$format" "$lab" o.png) ;;
    export) cp "$png" "$here/lx.png" && args=(export "$export" lx.png .) ;;
    pictures) args=(--screenshots . about "$export") ;;
    demo) args=(demo "$format" . ../../camera.png) ;;
  esac
  files_before=$(find "$here" -type f | wc -l)
  said=$(cd "$here" && "$run" ovhost "${args[@]}" 2>&1)
  status=$?
  run_of="$command through $link leading to \"$target\""
  echo "$run_of: status $status: $said"
  [ $status -eq 0 ] || fail "$run_of ended with status $status"
  [ -L "$here/$link" ] && [ "$(readlink "$here/$link")" = "$target" ] || fail "$run_of did not keep the link"
  [ -s "$here/$target" ] && [ "$(cat "$here/$target")" != OLD ] || fail "$run_of did not write the file the link leads to"
  [ "$twin" = - ] || [ "$(cat "$here/$twin")" = VICTIM ] || fail "$run_of wrote $twin, which Windows names alike"
  # An open of a Lab file writes two more channels, an export its image's copy, the demo its pictures.
  case $command in
    save | pictures) [ "$(find "$here" -type f | wc -l)" -eq "$files_before" ] || fail "$run_of made another file: $(ls -A "$here")" ;;
    channel) [ "$(find "$here" -type f | wc -l)" -eq $((files_before + 2)) ] || fail "$run_of made other files: $(ls -A "$here")" ;;
  esac
  [ -z "$(find "$here" -name '~ov*')" ] || fail "$run_of left $(find "$here" -name '~ov*')"
done

# The demo and the pictures of dialogs beside a file that differs from one of their outputs in
# letter case only: that output is refused (the twin stays as it was, no file of the name is
# made), the rest goes on.
mkdir -p twins/demo twins/shots
printf VICTIM >twins/demo/CAMERA-1TO1.PNG
printf VICTIM >twins/shots/DIALOG-1.PNG
said=$("$run" ovhost demo "$format" twins/demo camera.png 2>&1)
echo "demo beside CAMERA-1TO1.PNG: status $?: $said"
[[ ${said//$'\r'/} == *"cannot write twins/demo/camera-1to1.png: Windows takes it for CAMERA-1TO1.PNG"* ]] ||
  fail "the demo beside CAMERA-1TO1.PNG did not refuse camera-1to1.png"
said=$("$run" ovhost --screenshots twins/shots about "$export" 2>&1)
echo "pictures beside DIALOG-1.PNG: status $?: $said"
[[ ${said//$'\r'/} == *"the picture of dialog \"About fractal\" was not kept: cannot write twins/shots/dialog-1.png: Windows takes it for DIALOG-1.PNG"* ]] ||
  fail "the pictures beside DIALOG-1.PNG did not refuse dialog-1.png"
[ "$(cat twins/demo/CAMERA-1TO1.PNG)$(cat twins/shots/DIALOG-1.PNG)" = VICTIMVICTIM ] || fail "a twin of the demo's or the pictures' output was written"
[ ! -e twins/demo/camera-1to1.png ] && [ ! -e twins/shots/dialog-1.png ] || fail "an output beside its twin was made"
[ -s twins/demo/camera.vxl ] || fail "the demo beside CAMERA-1TO1.PNG did not go on with its other pictures"

# An image whose full name is longer than the 255 bytes the export's record carries: the plug-in
# names its file after the name as cut, and so does the host, which checks and places that file.
mkdir -p longname
letters=$(printf 'a%.0s' $(seq 248))
cp "$png" "longname/$letters.png"
full="Z:$(pwd -P)/longname/$letters.png"
cut=${full:0:255}
fif="${cut##*/}.fif"
said=$(cd longname && "$run" ovhost export "$export" "$letters.png" . 2>&1)
status=$?
echo "export of a 248-letter image: status $status: ${said:0:200}..."
[ $status -eq 0 ] && [[ $said == *" as ./$fif"* ]] && [ -s "longname/$fif" ] ||
  fail "the export of an image named with 248 letters did not write ./$fif as the plug-in names it"

# An export asked to show its dialogs is not given a folder or a quality, which its dialog
# chooses: refused with words, and nothing written.
mkdir -p dialogs-into
fif_before=$(stat -c %Y.%s camera.fif 2>&1)
said=$("$run" ovhost --dialogs export "$export" camera.png dialogs-into 80 2>&1)
status=$?
echo "--dialogs export into a folder: status $status: $said"
[ $status -eq 1 ] && [[ $said == *"with --dialogs the export's save dialog chooses the folder and the quality"* ]] ||
  fail "--dialogs export into a folder was not refused with words"
[ -z "$(ls -A dialogs-into)" ] && [ "$(stat -c %Y.%s camera.fif 2>&1)" = "$fif_before" ] ||
  fail "--dialogs export into a folder wrote a file"
# An export given an empty folder is told so, not taken for one by its dialog.
said=$("$run" ovhost export "$export" camera.png "" 2>&1)
status=$?
echo "export into \"\": status $status: $said"
[ $status -eq 2 ] && [[ $said == *"no folder given to export camera.png into"* ]] &&
  [ "$(stat -c %Y.%s camera.fif 2>&1)" = "$fif_before" ] || fail "an export into \"\" was not refused with words"

# An export by its dialog of an image in a folder named with capitals, beside its twin in lower
# case: the dialog hands the folder back in lower case, the twin's name here; the file goes
# where the image is, and the twin stays empty.
mkdir -p "Up Case" "up case"
cp "$png" "Up Case/Pic.png"
said=$("$run" ovhost export "$export" "Up Case/Pic.png" 2>&1)
status=$?
echo "export by its dialog from a folder named with capitals: status $status: $said"
[ $status -eq 0 ] && [[ ${said//$'\r'/} == *"exported Up Case/Pic.png as Up Case/Pic.fif"* ]] && [ -s "Up Case/Pic.fif" ] ||
  fail "the export by its dialog from a folder named with capitals ended with status $status"
[ -z "$(ls -A "up case")" ] || fail "the export by its dialog from a folder named with capitals wrote into its twin: $(ls -A "up case")"

# Every byte that is not UTF-8 alone in a name, and current folders whose names are not UTF-8:
# refused before anything starts, and what Wine would have named instead stays as it was.
refused() {  # what, words, run's output, status
  [ "$4" -eq 1 ] || fail "$1 ended with status $4, not 1: $3"
  [[ $3 == *"$2"* ]] || fail "$1 did not say: $2 (it said: $3)"
}
before=$(listing)
for ((byte = 0x80; byte <= 0xff; ++byte)); do
  printf -v hex %02x $byte
  printf -v name "victim\\x$hex.vxl"
  printf -v name %b "$name"
  said=$("$run" ovhost save "$format" camera.png "$name" 2>&1)
  refused "the save to victim\\x$hex.vxl" "the name \"victim\\x$hex.vxl\" holds the byte 0x$hex" "$said" $?
done
for here in $'\xff' x$'\xc3' $'\xed\xa0\x80'; do
  said=$(cd "$here" && "$run" ovhost save "$format" ../camera.png out.vxl 2>&1)
  status=$?
  refused "a save in a folder named $here" "the current folder $(pwd -P)/" "$said" $status
  [[ $said == *"which is not UTF-8 text"* ]] || fail "a save in a folder named $here did not say why: $said"
done
[ "$(listing)" = "$before" ] || fail "a name that is not UTF-8 changed the folder: $(diff <(echo "$before") <(listing))"
[ "$(cat "victim$fffd.vxl")" = OLD ] || fail "a name that is not UTF-8 replaced victim$fffd.vxl"
# A host given a current folder that is not UTF-8 all the same (as by an older ./ovhost) says so.
printf 'folder \0real %s\0' "$PWD/"$'\xff' >names.bin
said=$(OVHOST_NAMES="Z:$PWD/names.bin" "$launcher" run "$prefix" --timeout 120 --wine -- "$(dirname "$format")/../ovhost.exe" \
  --unattended save "$format" camera.png out2.vxl 2>&1)
refused "a host given a folder that is not UTF-8" "ovhost: a name cannot be given to Windows as it is" "$said" $?
[ ! -e out2.vxl ] || fail "a host given a folder that is not UTF-8 wrote out2.vxl"

# A name at the root of a drive of the prefix.
drive_c=$prefix/drive_c root_name="ov-names-$$.vxl"
said=$("$run" ovhost save "$format" camera.png "C:\\$root_name" 2>&1)
status=$?
[ $status -eq 0 ] && [ -s "$drive_c/$root_name" ] || fail "the save to C:\\$root_name ended with status $status: $said"
rm -f "$drive_c/$root_name"
# An export of an image named by drive, from a current folder only Wine's own form of a path
# reaches: the image's folder is C:\ov..., where its dialog writes, not the current one.
mkdir -p "$drive_c/ov-names-$$"
cp "$png" "$drive_c/ov-names-$$/camera.png"
said=$(cd "d$nl" && "$run" ovhost export "$export" "C:\\ov-names-$$\\camera.png" 2>&1)
status=$?
[ $status -eq 0 ] && [ -s "$drive_c/ov-names-$$/camera.fif" ] ||
  fail "the export of C:\\ov-names-$$\\camera.png from \"d\\n\" ended with status $status: $said"
rm -rf "${drive_c:?}/ov-names-$$"

# A host run without ./ovhost's launcher, given an output that is a link to a name that is not
# UTF-8 all the same: it puts its files in place itself, by the names Windows gives files, and
# Windows names that file with U+FFFD for the byte, which reaches another: refused.
here=$(pwd -P)
printf 'folder \0real %s\0folder lk.vxl\0real %s/lk.vxl\0' "$here" "$here" >names.bin
said=$(OVHOST_NAMES="Z:$PWD/names.bin" "$launcher" run "$prefix" --timeout 120 --wine -- "$(dirname "$format")/../ovhost.exe" \
  --unattended save "$format" camera.png lk.vxl 2>&1)
refused "a host given lk.vxl leading to t\\xff.vxl" "cannot write lk.vxl: it is a link to the file the system names $winpwd\\t" "$said" $?
[[ $said == *", but by that name it reaches another file: it cannot be written exactly"* ]] || fail "a host given lk.vxl did not say the name reaches another file: $said"
[ "$(cat "t$fffd.vxl")$(cat t$'\xff'.vxl)" = OLDOLD ] || fail "a host given lk.vxl wrote t$fffd.vxl or t\\xff.vxl"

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
