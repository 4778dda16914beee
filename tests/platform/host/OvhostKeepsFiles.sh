#!/usr/bin/env bash
# What a run keeps and where it writes, as a user sees it. A picture with a side past what the
# plug-in takes (32767 pixels) is refused before anything is written, naming its size: a save
# and a write over an existing VXL leave it byte-identical, a height counts as a width, and an
# export writes no FIF file. An output that is a symbolic link stays one, and the file it
# leads to gets the new contents (a save's VXL, an open's PNG); no temporary file is left.
# Usage: OvhostKeepsFiles.sh <runner...> -- <ovhost.exe> <format plug-in> <export plug-in>
#        <file.vxl> <image.png> <wide.png> <tall.png> <scratch folder>
# shellcheck source=support/RunnerWords.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/RunnerWords.sh"
take_runner "$@"
set -- "${rest[@]}"
ovhost=$1 plugin=$2 exporter=$3 vxl=$4 png=$5 wide=$6 tall=$7 folder=$8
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
# One run: its status, what its output must show, its arguments after --unattended.
run() {
  local expected=$1 wanted=$2 output status
  shift 2
  output=$("${runner[@]}" "$ovhost" --unattended "$@" 2>&1)
  status=$?
  echo "$1: status $status: $output"
  [ "$status" = "$expected" ] || fail "status $status, expected $expected"
  printf '%s' "$output" | tr -d '\r' | tr '\n' ' ' | grep -Eq -- "$wanted" || fail "nothing matches: $wanted"
}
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
leftovers=$(find "$folder" -name '~ov*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
exit $failed
