#!/usr/bin/env bash
# The tool's arguments, exit codes and console lines, compared as exact text.
set -u
tool=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

check() {  # name, expected status, expected stdout, expected stderr, command...
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  checks=$((checks + 1))
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$work/out")" != "$out" ] || [ "$(cat "$work/err")" != "$err" ]; then
    echo "FAIL: $name (status $got)"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
    failures=$((failures + 1))
  fi
}

usage="Usage: tolvanex INPUT.mp3 REPORT.txt"
check "no arguments" 2 "" "$usage" "$tool"
check "one argument" 2 "" "$usage" "$tool" "$sample"
check "three arguments" 2 "" "$usage" "$tool" a b c
check "version" 0 "tolvanex 1.0.0.1" "" "$tool" --version
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
checks=$((checks + 1))
"$tool" --help >"$work/help" && head -n1 "$work/help" | grep -qx "$usage" || fail "--help"
check "success" 0 "Analyzing MP3 file: $sample
Writing report to: $work/r.txt
Report generated successfully!" "" "$tool" "$sample" "$work/r.txt"
checks=$((checks + 1))
grep -qx "Total Frames:                   199 frames" "$work/r.txt" || fail "report"
check "missing input" 1 "Error: Cannot open file '$work/none.mp3'" "" "$tool" "$work/none.mp3" "$work/r2.txt"
check "not UTF-8" 2 "" "tolvanex: '$work/a$(printf '\xff').mp3' is not valid UTF-8" \
  "$tool" "$work/a$(printf '\xff').mp3" "$work/r3.txt"
checks=$((checks + 1))
[ ! -e "$work/r2.txt" ] && [ ! -e "$work/r3.txt" ] || fail "report created on failure"

echo "cli: $((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
