#!/usr/bin/env bash
# A command whose output is its own input is refused before anything is written, however the
# output is spelt: the same name, a relative or absolute path, one through "..", a symbolic
# or a hard link; the plug-in is an input too. Each case ends with status 1, says so, and
# leaves its folder as it was (the inputs byte-identical, no file added). The format plug-in
# is copied into the folder, with the libraries beside it, and used from there.
# Usage: OvhostSameFile.sh <runner...> -- <ovhost.exe> <format plug-in> <export plug-in>
#        <file.vxl> <image.png> <scratch folder>
# shellcheck source=support/RunnerWords.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/RunnerWords.sh"
take_runner "$@"
set -- "${rest[@]}"
ovhost=$1 plugin=$2 exporter=$3 vxl=$4 png=$5 folder=$6
rm -rf "$folder"
mkdir -p "$folder/sub" "$folder/pristine"
cp "$vxl" "$folder/pic.vxl"
cp "$png" "$folder/pic.png"
cp "$png" "$folder/pic.fif"  # a PNG named as the FIF its export would write
head -c 768 "$png" >"$folder/warm.act"
ln -s pic.vxl "$folder/link.vxl"
ln "$folder/pic.vxl" "$folder/hard.vxl"
ln -s pic.png "$folder/link.png"
ln -s . "$folder/here"
cp -r "$(dirname "$plugin")" "$folder/plugin"
plugin="$folder/plugin/$(basename "$plugin")"
ln -s "plugin/$(basename "$plugin")" "$folder/plug.8bi"
cp "$folder"/pic.* "$folder/warm.act" "$folder/pristine/"
cp "$plugin" "$folder/pristine/plug.8bi"
cd "$folder" || exit 1
listing() { ls -lR --time-style=+%s.%N . | grep -av '^total'; }
before=$(listing)

# command | its arguments after the plug-in (the plug-in is the export one for export)
cases=(
  "open|pic.vxl pic.vxl"
  "open|pic.vxl ./sub/../pic.vxl --percent 25"
  "open|pic.vxl $folder/pic.vxl"
  "open|pic.vxl link.vxl"
  "open|hard.vxl pic.vxl"
  "open|pic.vxl here/pic.vxl"
  "open|pic.vxl warm.act --mode custom=warm.act"
  "read|pic.vxl sub/../hard.vxl"
  "read|link.vxl pic.vxl"
  "read|pic.vxl plug.8bi"
  "save|pic.png link.png"
  "save|pic.png $folder/sub/../pic.png --lossy"
  "write|pic.png pic.png"
  "write|link.png ../$(basename "$folder")/pic.png"
  "export|pic.fif ."
  "export|pic.fif $folder/sub/.."
  "export|$folder/pic.fif"
)
failed=0
for c in "${cases[@]}"; do
  command=${c%%|*}
  # shellcheck disable=SC2206  # the arguments, one word each
  args=(${c#*|})
  used=$plugin
  [ "$command" != export ] || used=$exporter
  output=$("${runner[@]}" "$ovhost" --unattended "$command" "$used" "${args[@]}" 2>&1)
  status=$?
  echo "$command ${args[*]}: status $status: $output"
  if [ $status -ne 1 ]; then
    echo "FAIL: status $status, expected 1"
    failed=1
  fi
  if ! printf '%s' "$output" | grep -q "it is the input, which the output would replace"; then
    echo "FAIL: not refused as its own input"
    failed=1
  fi
  for f in pic.vxl pic.png pic.fif warm.act plug.8bi; do
    if ! cmp -s "$f" "pristine/$f"; then
      echo "FAIL: $f changed"
      failed=1
    fi
  done
  if [ "$(listing)" != "$before" ]; then
    echo "FAIL: the folder changed:"
    diff <(echo "$before") <(listing)
    failed=1
  fi
done
exit $failed
