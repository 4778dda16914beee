#!/usr/bin/env bash
# What a run keeps and where it writes, as a user sees it. A picture with a side past what the
# plug-in takes (32767 pixels) is refused before anything is written, naming its size: a save
# and a write over an existing VXL leave it byte-identical, a height counts as a width, and an
# export writes no FIF file. An output that is a symbolic link stays one, and the file it
# leads to gets the new contents (a save's VXL, an open's PNG); one that leads to no file is
# refused and stays. The one gray PNG a channel of a Lab open are each checked as one output
# is, before the file is read: a read-only one, or one that is a link to another, refuses the
# open, and the name typed (which such an open does not write) refuses nothing unless it ends
# in /, a folder's name; one that is a link to no file refuses the open when the files are put
# in place, and the old files stay. A name ending in a separator, or none, is refused.
# A file the plug-in refuses leaves the PNG there as it was, and a 12-bit gray one is told for
# what it holds. An indexed open keeps the first extra channel as alpha and tells of others.
# Run without ./ovhost's launcher, a link to a twin in capitals stays and its file is written; a
# link to a name Windows would give another file is refused, changing nothing. No temporary or
# old file is left.
# Usage: OvhostKeepsFiles.sh <runner...> -- <ovhost.exe> <format plug-in> <export plug-in>
#        <file.vxl> <image.png> <wide.png> <tall.png> <scratch folder> <codec's handle corpus>
# shellcheck source=support/RunnerWords.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/RunnerWords.sh"
take_runner "$@"
set -- "${rest[@]}"
ovhost=$1 plugin=$2 exporter=$3 vxl=$4 png=$5 wide=$6 tall=$7 folder=$8 corpus=$9
rm -rf "$folder"
mkdir -p "$folder/elsewhere"
cp "$vxl" "$folder/kept.vxl"
cp "$vxl" "$folder/pristine.vxl"
cp "$wide" "$folder/wide.png"
cp "$tall" "$folder/tall.png"
printf old >"$folder/elsewhere/saved.vxl"
printf old >"$folder/elsewhere/opened.png"
ln -s elsewhere/saved.vxl "$folder/saved.vxl"
ln -s elsewhere/opened.png "$folder/opened.png"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# One run: its status, what its output must show, its arguments after --unattended. Its
# output, as one line, stays in said.
run() {
  local expected=$1 wanted=$2 status
  shift 2
  said=$("${runner[@]}" "$ovhost" --unattended "$@" 2>&1)
  status=$?
  echo "$1: status $status: $said"
  said=$(printf '%s' "$said" | tr -d '\r' | tr '\n' ' ')
  [ "$status" = "$expected" ] || fail "status $status, expected $expected"
  printf '%s' "$said" | grep -Eq -- "$wanted" || fail "nothing matches: $wanted"
}
# A run refused before the file is read: status 1, its words, nothing opened.
refused() {
  run 1 "$@"
  ! printf '%s' "$said" | grep -q opened || fail "the file was read"
}
leftovers() { find "$folder" -name '~ov*'; }
largest="takes pictures of at most 32767 x 32767 pixels"
run 1 "wide.png is 65537 x 2 pixels: Orvanta 2 $largest" save "$plugin" "$folder/wide.png" "$folder/kept.vxl"
run 1 "tall.png is 2 x 65537 pixels: Orvanta 2 $largest" write "$plugin" "$folder/tall.png" "$folder/kept.vxl"
run 1 "wide.png is 65537 x 2 pixels: fractal $largest" export "$exporter" "$folder/wide.png" "$folder"
run 0 "saved $folder/saved.vxl: 512 x 512 gray" save "$plugin" "$png" "$folder/saved.vxl"
run 0 "opened .*: 128 x 128 gray, 72 pixels per inch wrote $folder/opened.png" \
  open "$plugin" "$vxl" "$folder/opened.png" --percent 25
cmp -s "$folder/kept.vxl" "$folder/pristine.vxl" || fail "kept.vxl changed"
[ ! -e "$folder/wide.fif" ] || fail "the export wrote wide.fif"
for link in saved.vxl opened.png; do
  [ -L "$folder/$link" ] || fail "$link is no longer a link"
  [ "$(head -c 3 "$folder/elsewhere/$link")" != old ] || fail "the file $link leads to was not written"
done
[ "$(head -c 4 "$folder/elsewhere/opened.png" | tail -c 3)" = PNG ] || fail "opened.png leads to no PNG"
cmp -s "$folder/elsewhere/saved.vxl" "$vxl" || fail "saved.vxl leads to another file than the save of the same picture"
[ -z "$(leftovers)" ] || fail "left behind: $(leftovers)"

# Run without ./ovhost's launcher, the host puts its files in place itself: a link to a twin in
# capitals stays and its file is written; a link to a file whose name Windows would give
# another file (a trailing dot, beside the file without it) is refused, and neither changes.
printf old >"$folder/TWIN.VXL"
ln -s TWIN.VXL "$folder/twin.vxl"
printf old >"$folder/t.vxl."
printf victim >"$folder/t.vxl"
ln -s t.vxl. "$folder/dotted.vxl"
run 0 "saved $folder/twin.vxl: 512 x 512 gray" save "$plugin" "$png" "$folder/twin.vxl"
[ -L "$folder/twin.vxl" ] && cmp -s "$folder/TWIN.VXL" "$vxl" || fail "the save through a link to its twin in capitals did not write TWIN.VXL, or lost the link"
run 1 "cannot write $folder/dotted.vxl: it is a link to the file the system names .*t.vxl, but by that name it reaches another file: it cannot be written exactly" \
  save "$plugin" "$png" "$folder/dotted.vxl"
[ -L "$folder/dotted.vxl" ] && [ "$(cat "$folder/t.vxl.")$(cat "$folder/t.vxl")" = oldvictim ] || fail "a refused save through a link changed a file"

# A link to no file, as a single output, stays and leads to no file still.
ln -s nowhere.png "$folder/dangle.png"
ln -s nowhere.vxl "$folder/dangle.vxl"
nolink="it is a symbolic link to no file, which is left as it is"
run 1 "ovhost: cannot write $folder/dangle.png: $nolink" open "$plugin" "$vxl" "$folder/dangle.png" --percent 25
run 1 "ovhost: cannot write $folder/dangle.vxl: $nolink" save "$plugin" "$png" "$folder/dangle.vxl"
for name in png vxl; do
  [ -L "$folder/dangle.$name" ] || fail "dangle.$name is no longer a link"
  [ ! -e "$folder/nowhere.$name" ] || fail "nowhere.$name was made"
done

# A name ending in a separator names a folder (a Windows name's \ too): refused, and the file
# of that name stays as it was; an empty name is told as no name.
run 1 "ovhost: cannot write $folder/kept.vxl/: its name ends in /, so it names a folder" \
  save "$plugin" "$png" "$folder/kept.vxl/"
run 1 "ovhost: cannot write $folder/kept.vxl\\\\: its name ends in \\\\, so it names a folder" \
  write "$plugin" "$png" "$folder/kept.vxl\\"
run 1 "ovhost: no name given for the file to write" save "$plugin" "$png" ""
cmp -s "$folder/kept.vxl" "$folder/pristine.vxl" || fail "a save to a name ending in a separator changed kept.vxl"

# A Lab file opens as one PNG a channel, out.1.png to out.3.png.
lab=$folder/lab
mkdir -p "$lab"
printf 'old 1' >"$lab/out.1.png"
old_kept() { [ "$(cat "$lab/out.1.png")" = "old 1" ] || fail "out.1.png changed: $1"; }
chmod a-w "$lab/out.1.png"
refused "ovhost: cannot write $lab/out.1.png: the file cannot be replaced \(it is read-only\)" \
  open "$plugin" "$corpus/lab.vxl" "$lab/out.png"
old_kept "read-only"
chmod u+w "$lab/out.1.png"
ln -s out.1.png "$lab/out.3.png"
refused "ovhost: cannot write $lab/out.3.png: it is the same file as $lab/out.1.png, and one channel would replace the other" \
  open "$plugin" "$corpus/lab.vxl" "$lab/out.png"
old_kept "linked"
rm "$lab/out.3.png"
ln -s nowhere.png "$lab/out.2.png"
run 1 "opened .*ovhost: cannot write $lab/out.2.png: $nolink" open "$plugin" "$corpus/lab.vxl" "$lab/out.png"
old_kept "a link to no file among them"
[ -L "$lab/out.2.png" ] || fail "out.2.png is no longer a link"
[ ! -e "$lab/nowhere.png" ] || fail "the file out.2.png leads to was made"
[ ! -e "$lab/out.3.png" ] || fail "out.3.png was left"
rm "$lab/out.2.png"
[ -z "$(find "$lab" -name 'out.[23].png')" ] || fail "a refused open wrote: $(ls "$lab")"
# The name typed ending in / names a folder, whatever channel files it would give.
mkdir -p "$lab/as-folder.png"
refused "ovhost: cannot write $lab/as-folder.png/: its name ends in /, so it names a folder" \
  open "$plugin" "$corpus/lab.vxl" "$lab/as-folder.png/"
[ -z "$(ls -A "$lab/as-folder.png")" ] || fail "an open given a name ending in / wrote into that folder: $(ls -A "$lab/as-folder.png")"
printf old >"$lab/out.png"
chmod a-w "$lab/out.png"
run 0 "opened .*: 10 x 6 Lab.*wrote $lab/out.1.png wrote $lab/out.2.png wrote $lab/out.3.png" \
  open "$plugin" "$corpus/lab.vxl" "$lab/out.png"
[ "$(cat "$lab/out.png")" = old ] || fail "out.png, which a Lab open does not write, changed"
for n in 1 2 3; do [ "$(head -c 4 "$lab/out.$n.png" | tail -c 3)" = PNG ] || fail "out.$n.png is no PNG"; done
chmod u+w "$lab/out.png"

# A file the plug-in refuses: the PNG there stays, and the words say what the file holds.
printf old >"$folder/gray12.png"
run 1 "ovhost: the plug-in could not open .*gray12-extra.vxl: .*gray12-extra.vxl holds a 12-bit gray picture, which the plug-in does not open" \
  read "$plugin" "$corpus/gray12-extra.vxl" "$folder/gray12.png"
! printf '%s' "$said" | grep -q damaged || fail "the 12-bit gray file was called damaged"
[ "$(cat "$folder/gray12.png")" = old ] || fail "gray12.png changed"

# Indexed opens of RGB with one extra channel (an RGBA file made through ovhost) and with two.
# colour type of a PNG: 6 is RGBA.
colour_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }
run 0 "wrote $folder/rgba.png" open "$plugin" "$corpus/rgb-tiles-extras.vxl" "$folder/rgba.png" --mode rgb
run 0 "saved $folder/rgba.vxl: 16 x 10 RGB with 1 extra channel" save "$plugin" "$folder/rgba.png" "$folder/rgba.vxl"
run 0 "opened .*: 16 x 10 indexed colour with 1 extra channel.*wrote $folder/indexed.png" \
  open "$plugin" "$folder/rgba.vxl" "$folder/indexed.png" --mode optimal
! printf '%s' "$said" | grep -q note || fail "a note for an RGBA picture"
[ "$(colour_type "$folder/indexed.png")" = 6 ] || fail "indexed.png has no alpha"
run 0 "opened .*: 16 x 10 indexed colour with 2 extra channels.*wrote $folder/two.png note: $folder/two.png holds the first of the 2 extra channels as its alpha; a PNG holds no more, so the other 1 was left out" \
  open "$plugin" "$corpus/rgb-tiles-extras.vxl" "$folder/two.png" --mode system
[ "$(colour_type "$folder/two.png")" = 6 ] || fail "two.png has no alpha"
[ -z "$(leftovers)" ] || fail "left behind: $(leftovers)"
exit $failed
