#!/usr/bin/env bash
# The first ./ovhost run of a tree says where its build's logs are, and they are there when it
# says so: a tree of run.sh alone, whose build (a stand-in cmake that notes which logs are
# there as it starts) fails at once, and which finds every package it needs installed.
# Usage: FirstBuildLog.sh <run.sh> <scratch folder>
set -u
run=$1 folder=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
rm -rf "$folder"
mkdir -p "$folder/tree" "$folder/bin"
cp "$run" "$folder/tree/run.sh"
cat >"$folder/bin/cmake" <<'EOF'
#!/bin/sh
for part in tools win64; do
  [ -e "$TREE/build/$part/build.log" ] && echo "$TREE/build/$part/build.log" >>"$TREE/../seen"
done
exit 1
EOF
printf '#!/bin/sh\necho "install ok installed"\n' >"$folder/bin/dpkg-query"
chmod +x "$folder/bin/cmake" "$folder/bin/dpkg-query"
status=0
said=$(cd "$folder" && TREE="$folder/tree" PATH="$folder/bin:$PATH" "$folder/tree/run.sh" ovhost --help 2>&1) || status=$?
echo "$said"
[ $status -ne 0 ] || fail "a first run whose build failed ended with status 0"
first=$(head -n 1 <<<"$said")
[[ $first == "ovhost: building the stand-in host and the plug-ins first"* ]] || fail "the first line is not the build's: $first"
logs=$(grep -o "$folder/tree/build/[a-z0-9]*/build.log" <<<"$first")
[ -n "$logs" ] || fail "the first line names no log: $first"
for log in $logs; do
  grep -qxF "$log" "$folder/seen" 2>/dev/null || fail "$log, named in the first line, was not there as the build started"
done
exit $failed
