#!/usr/bin/env bash
# What ./ovhost does after a host process that was ended before it finished: it removes the
# temporary files its report names (see platform/host/ExitReport.h), each only under a name of
# the host's form beside the output it was noted for, a Windows name through the prefix's
# drives; its last words name the outputs the report says were put in place; and its clean-up
# runs once however often it is called. A report as the host writes it, NUL-ended records, in
# a folder of its own with a stand-in prefix whose C: is its drive_c and Z: the root; each
# case is a file made before and checked after.
# Usage: OvhostLeftovers.sh <run.sh> <scratch folder>
set -u
run=$1 folder=$2
rm -rf "$folder"
mkdir -p "$folder/prefix/dosdevices" "$folder/prefix/drive_c/cases" "$folder/here/rel" "$folder/other"
ln -s ../drive_c "$folder/prefix/dosdevices/c:"
ln -s / "$folder/prefix/dosdevices/z:"
# shellcheck source=../../../run.sh
source "$run"  # remove_temporaries and what it uses; runs nothing
set +eu
export WINEPREFIX="$folder/prefix"
d=$folder/here
# A folder whose name breaks a line, as if to slip in a record of its own.
odd="$d/a"$'\n'"temporary $d/victim"$'\n'"b"
mkdir -p "$odd"

# removed or kept | the output noted | the temporary noted | the file here
cases=(
  "removed|$d/out.vxl|$d/~ov1f-1-00ab.tmp|$d/~ov1f-1-00ab.tmp"
  "removed|Z:${d//\//\\}\\out.vxl|Z:${d//\//\\}\\~ov1f-2-cdef.tmp|$d/~ov1f-2-cdef.tmp"
  "removed|rel/out.png|rel/~ov1f-3-0a0b.tmp|$d/rel/~ov1f-3-0a0b.tmp"
  "removed|C:\\cases\\out.vxl|C:\\cases\\~ov2-1-ffff.tmp|$folder/prefix/drive_c/cases/~ov2-1-ffff.tmp"
  "removed|c:/cases/out.vxl|c:/cases/~ov2-2-0000.tmp|$folder/prefix/drive_c/cases/~ov2-2-0000.tmp"
  "removed|$odd/out.vxl|$odd/~ov5-1-0000.tmp|$odd/~ov5-1-0000.tmp"
  "kept|$d/out.vxl|$d/keep.vxl|$d/keep.vxl"
  "kept|$d/out.vxl|$d/~ov1f-4-00ab.tmp.vxl|$d/~ov1f-4-00ab.tmp.vxl"
  "kept|$d/out.vxl|$d/~ovxy-1-00ab.tmp|$d/~ovxy-1-00ab.tmp"
  "kept|$d/out.vxl|$d/~ov1f-5-0ab.tmp|$d/~ov1f-5-0ab.tmp"
  "kept|$d/out.vxl|$folder/other/~ov1f-6-00ab.tmp|$folder/other/~ov1f-6-00ab.tmp"
  "kept|rel/out.png|~ov1f-7-00ab.tmp|$d/~ov1f-7-00ab.tmp"
  "kept|Y:\\out.vxl|Y:\\~ov1f-8-00ab.tmp|$d/Y:/~ov1f-8-00ab.tmp"
  "kept||$d/~ov1f-9-00ab.tmp|$d/~ov1f-9-00ab.tmp"
  "kept|-|-|$d/victim"
  "kept|-|-|$d/a"
)
report="$folder/report"
: >"$report"
# The fields of a case (a name may break a line).
fields() {
  local rest=$1
  expected=${rest%%|*} rest=${rest#*|}
  output=${rest%%|*} rest=${rest#*|}
  temporary=${rest%%|*} file=${rest#*|}
}
for c in "${cases[@]}"; do
  fields "$c"
  mkdir -p "${file%/*}"
  : >"$file"
  [ "$output" = - ] || { [ -z "$output" ] || printf 'output %s\0' "$output"; printf 'temporary %s\0' "$temporary"; } >>"$report"
done
(cd "$d" && remove_temporaries "$report")

failed=0
for c in "${cases[@]}"; do
  fields "$c"
  if [ -e "$file" ]; then outcome=kept; else outcome=removed; fi
  if [ "$outcome" != "$expected" ]; then
    echo "FAIL: $file was $outcome, not $expected (output $output, temporary $temporary)"
    failed=1
  fi
done
[ $failed -eq 1 ] || echo "each temporary was removed or kept as expected (${#cases[@]} cases)"

# The last words on a host process that did not finish name the outputs it had put in place,
# or say none was written.
words() {  # records..., then the words expected
  local expected=${*: -1} got
  : >"$report"
  while [ $# -gt 1 ]; do
    printf '%s\0' "$1" >>"$report"
    shift
  done
  got=$(host_cut_short_words "$report" 0)
  [ "$got" = "$expected" ] || { echo "FAIL: the last words were: $got"; failed=1; }
}
words "ovhost: the host process was ended before it finished (status 0); its output was not written"
words "output $d/out.png" "temporary $d/~ov1f-1-00ab.tmp" \
  "ovhost: the host process was ended before it finished (status 0); its output was not written"
words "placed exp/camera.fif" "ovhost: the host process was ended before it finished (status 0), after it had written exp/camera.fif"
words "placed out.1.png" "placed out.2.png" \
  "ovhost: the host process was ended before it finished (status 0), after it had written out.1.png, out.2.png"

# The end of a run cleans up once, and says nothing of the shell's own, however often it is
# called (an interrupt may come while the run ends by itself).
: >"$report"
OVHOST_RUN_REPORT=$report
said=$( (ovhost_leftovers; rm -f "$report"; OVHOST_RUN_REPORT=$report; ovhost_leftovers; ovhost_leftovers) 2>&1)
[ -z "$said" ] || { echo "FAIL: the clean-up said: $said"; failed=1; }
# A process's start time is read without a subshell that could be left writing to nobody.
process_start $$ start
[ -n "$start" ] && [ "$start" = "$(awk '{ sub(/.*\) /, ""); print $20 }' /proc/$$/stat)" ] ||
  { echo "FAIL: the start time of this process was read as '$start'"; failed=1; }
process_start 999999999 start
[ -z "$start" ] || { echo "FAIL: a process that is not there has a start time: $start"; failed=1; }
exit $failed
