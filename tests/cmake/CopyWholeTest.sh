#!/usr/bin/env bash
# The copy that makes the plug-in folders (cmake/CopyWhole.cmake):
# - into a folder not there yet, each file lands whole (a name with a blank among them);
# - a file that differs is replaced by a file of its own: a hard link to the old one, standing
#   for a program that has it loaded, keeps the old bytes; no part file is left;
# - a file that is the same is left as it is (the link to it is still the folder's file);
# - while the copy goes on, alternating two versions of a file, a reader of the folder finds the
#   file there and whole every time, one version or the other (the reader, while cp writes the
#   file in place, sees it half written).
# Usage: CopyWholeTest.sh <cmake> <CopyWhole.cmake> <scratch folder>
set -u
cmake=$1 script=$2 folder=$3
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
rm -rf "$folder"
mkdir -p "$folder/a" "$folder/b"
head -c 3000000 /dev/urandom >"$folder/a/Plug in.8bi"
head -c 3000000 /dev/urandom >"$folder/b/Plug in.8bi"
head -c 1000 /dev/urandom >"$folder/a/lib.dll"
out="$folder/out/plugins"
copy() { "$cmake" -P "$script" "$out" "$@"; }

copy "$folder/a/Plug in.8bi" "$folder/a/lib.dll" || fail "the copy into a new folder failed"
cmp -s "$folder/a/Plug in.8bi" "$out/Plug in.8bi" && cmp -s "$folder/a/lib.dll" "$out/lib.dll" ||
  fail "the files copied into a new folder are not whole"

ln "$out/Plug in.8bi" "$folder/held.8bi"
ln "$out/lib.dll" "$folder/held.dll"
copy "$folder/b/Plug in.8bi" "$folder/a/lib.dll" || fail "the copy over the folder failed"
cmp -s "$folder/b/Plug in.8bi" "$out/Plug in.8bi" || fail "the file that differed was not replaced whole"
cmp -s "$folder/a/Plug in.8bi" "$folder/held.8bi" || fail "the file replaced was written in place: its holder sees other bytes"
[ "$folder/held.dll" -ef "$out/lib.dll" ] || fail "the file that was the same was replaced"
left=$(ls -A "$out" | grep -v -x -e 'Plug in.8bi' -e lib.dll)
[ -z "$left" ] || fail "the copy left files in the folder: $left"

# A reader that looks at the file until the copier is done, alternating the two versions over
# it 40 times each: the looks that found it missing or neither version in bad, of all in looks.
look_while_copied() {  # copy command, which takes the file to copy over last
  rm -f "$folder/copied" "$folder/copy-failed"
  (
    for ((i = 0; i < 40; i++)); do
      "$@" "$folder/a/Plug in.8bi" && "$@" "$folder/b/Plug in.8bi" || echo failed >"$folder/copy-failed"
    done
    touch "$folder/copied"
  ) &
  looks=0 bad=0
  while [ ! -e "$folder/copied" ]; do
    looks=$((looks + 1))
    # One open of the file, then its bytes against either version.
    if cat "$out/Plug in.8bi" >"$folder/look" 2>/dev/null; then
      cmp -s "$folder/look" "$folder/a/Plug in.8bi" || cmp -s "$folder/look" "$folder/b/Plug in.8bi" || bad=$((bad + 1))
    else
      bad=$((bad + 1))
    fi
  done
  wait
  [ ! -e "$folder/copy-failed" ] || fail "a copy over the file ($1) failed"
}
# The reader sees a file written in place as it is written.
in_place() { cp "$1" "$out/Plug in.8bi"; }
look_while_copied in_place
[ $bad -gt 0 ] || fail "the reader never saw the file half written while cp wrote it in place ($looks looks)"
echo "$bad of $looks looks saw the file half written while cp wrote it in place"
look_while_copied copy
[ $bad -eq 0 ] || fail "$bad of $looks looks found the file missing or half written while it was copied over"
echo "$looks looks while the file was copied over 80 times"
exit $failed
