#!/bin/sh
# One run of ovhost as a user makes it, checked as a user sees it: the exit status, what it
# prints (standard output and error together, read as one line), and which files it leaves.
#   OvhostCase.sh <exit status> <pattern that must match> <pattern that must not match or ->
#                 <file that must be absent afterwards or -> <runner...> -- <ovhost.exe> <arguments...>
# The patterns are extended regular expressions. Before the run the absent file is removed.
# ovhost.exe must end by itself: its report (OVHOST_REPORT) must hold its status, which a host
# process ended from outside does not write, whatever status Wine's loader then gives; and
# each output it says it wrote ("wrote", "saved", "exported ... as") must be noted in the
# report as put in place, which is what ./ovhost tells of a run cut short.
expected=$1 wanted=$2 unwanted=$3 absent=$4
shift 4
[ "$absent" = "-" ] || rm -rf "$absent"
runner=""
while [ "$1" != "--" ]; do runner="$runner $1"; shift; done
shift
report=""
case $1 in *ovhost.exe) report=$(mktemp "${TMPDIR:-/tmp}/ovhost-case.XXXXXX") ;; esac
output=$(OVHOST_REPORT="${report:+Z:$report}" $runner "$@" 2>&1)
status=$?
printf '%s\n' "$output"
flat=$(printf '%s' "$output" | tr -d '\r' | tr '\n' ' ')
failed=0
if [ -n "$report" ]; then
  if ! grep -qz '^status ' "$report"; then echo "FAIL: ovhost ended before it finished"; failed=1; fi
  written=$(printf '%s\n' "$output" | tr -d '\r' | sed -n -e 's/^wrote //p' -e 's/^saved \(.*\): .*/\1/p' -e 's/^exported .* as //p')
  if [ -n "$written" ]; then
    while IFS= read -r name; do
      if ! grep -qzxF "placed $name" "$report"; then echo "FAIL: $name was not noted as put in place"; failed=1; fi
    done <<EOF
$written
EOF
  fi
  rm -f "$report"
fi
if [ "$status" != "$expected" ]; then echo "FAIL: exit status $status, expected $expected"; failed=1; fi
if ! printf '%s' "$flat" | grep -Eq -- "$wanted"; then echo "FAIL: nothing matches: $wanted"; failed=1; fi
if [ "$unwanted" != "-" ] && printf '%s' "$flat" | grep -Eq -- "$unwanted"; then echo "FAIL: matches: $unwanted"; failed=1; fi
if [ "$absent" != "-" ] && [ -e "$absent" ]; then echo "FAIL: $absent was left behind"; failed=1; fi
exit $failed
