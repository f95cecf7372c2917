#!/usr/bin/env bash
# The tool's arguments, exit codes and console lines, compared as exact text.
# Usage: cli_test.sh VERSION COMMAND...   (COMMAND: the tool, after any
# emulator that runs it); the sample MP3 file is $TOLVANEX_SAMPLE.
# A Windows tool (*.exe) writes its lines in text mode, ending in CR LF.
set -u
version=$1
shift
tool=("$@")
sample=${TOLVANEX_SAMPLE:?set TOLVANEX_SAMPLE to the sample MP3 file}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
windows=0
case "${tool[-1]}" in *.exe) windows=1 ;; esac

# Expected console text as the platform writes it.
lines() {
  if [ "$windows" = 1 ] && [ -n "$1" ]; then printf '%s\n' "$1" | sed 's/$/\r/'; else printf '%s\n' "$1"; fi
}

check() {  # name, expected status, expected stdout, expected stderr, arguments...
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  checks=$((checks + 1))
  "${tool[@]}" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$work/out")" != "$(lines "$out")" ] ||
     [ "$(cat "$work/err")" != "$(lines "$err")" ]; then
    echo "FAIL: $name (status $got)"; echo "--- stdout"; cat -A "$work/out"; echo "--- stderr"; cat -A "$work/err"
    failures=$((failures + 1))
  fi
}
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

usage="Usage: tolvanex INPUT.mp3 REPORT.txt
       tolvanex [-j N] [--quiet] [--full-scan] [-o DIR] [--index FILE [--update]]
                [--overview PAGE.html] PATH..."
# Every usage error names its reason, then the usage lines.
check "no arguments" 2 "" "tolvanex: nothing to do: give INPUT.mp3 REPORT.txt, or -o DIR PATH...
$usage"
check "one argument" 2 "" "tolvanex: no REPORT.txt after '$sample' (or give -o DIR)
$usage" "$sample"
check "three arguments" 2 "" "tolvanex: several files need -o DIR for their reports, or --index FILE
$usage" a b c
check "version" 0 "tolvanex $version" "" --version
checks=$((checks + 1))
"${tool[@]}" --help >"$work/help" && [ "$(head -n3 "$work/help" | tr -d '\r')" = "$usage" ] || fail "--help"
for option in --output-dir --jobs --quiet --full-scan --index --update --overview --help --version; do
  checks=$((checks + 1))
  grep -q -- "$option" "$work/help" || fail "--help does not list $option"
done
check "unknown option" 2 "" "tolvanex: The following argument was not expected: --bogus
$usage" --bogus
check "batch without paths" 2 "" "tolvanex: no PATH to report on
$usage" -o "$work/out"
check "jobs without a batch" 2 "" "tolvanex: -j belongs to the batch form, which needs -o DIR, --index FILE or --overview PAGE
$usage" -j 2 "$sample" "$work/r.txt"
check "quiet without a batch" 2 "" "tolvanex: --quiet belongs to the batch form, which needs -o DIR, --index FILE or --overview PAGE
$usage" --quiet "$work"
check "full scan without a batch" 2 "" "tolvanex: --full-scan belongs to the batch form, which needs -o DIR, --index FILE or --overview PAGE
$usage" --full-scan "$sample" "$work/r4.txt"
for jobs in 0 4097 abc -1 2.5; do
  check "jobs $jobs" 2 "" "tolvanex: -j takes a whole number from 1 to 4096, not '$jobs'
$usage" -j "$jobs" -o "$work/out" "$sample"
done
check "jobs without a value" 2 "" "tolvanex: -j takes N, which is missing
$usage" -o "$work/out" "$sample" -j
check "a folder without -o" 2 "" "tolvanex: '$work' is a folder: a folder needs -o DIR or --index FILE
$usage" "$work" "$work/r.txt"
check "version with more" 2 "" "tolvanex: --version takes no other arguments
$usage" --version extra
check "help with more" 2 "" "tolvanex: --help takes no other arguments
$usage" --help "$sample"
# The single form never writes over an MP3 file, in whatever case its name ends.
for name in b.mp3 B.MP3 c.Mp3; do
  cp "$sample" "$work/$name"
  check "report over $name" 2 "" "tolvanex: '$work/$name' is an MP3 file and would be overwritten by the report; to report on several files, give -o DIR
$usage" "$sample" "$work/$name"
  checks=$((checks + 1))
  cmp -s "$sample" "$work/$name" || fail "$name was written over"
done
check "success" 0 "Analyzing MP3 file: $sample
Writing report to: $work/r.txt
Report generated successfully!" "" "$sample" "$work/r.txt"
checks=$((checks + 1))
tr -d '\r' <"$work/r.txt" | grep -qx "Total Frames:                   199 frames" || fail "report"
if [ "$windows" = 1 ]; then
  # Every one of the 45 lines ends in CR LF.
  checks=$((checks + 1))
  [ "$(grep -c $'\r$' "$work/r.txt")" = 45 ] || fail "report line ends"
fi
check "missing input" 1 "Error: Cannot open file '$work/none.mp3'" "" "$work/none.mp3" "$work/r2.txt"
if [ "$windows" = 0 ]; then
  # Windows hands its programs UTF-16 arguments, which are always text.
  check "not UTF-8" 2 "" "tolvanex: '$work/a$(printf '\xff').mp3' is not valid UTF-8, which this form needs; the batch form (-o DIR) takes such names" \
    "$work/a$(printf '\xff').mp3" "$work/r3.txt"
fi
checks=$((checks + 1))
[ ! -e "$work/r2.txt" ] && [ ! -e "$work/r3.txt" ] && [ ! -e "$work/r4.txt" ] || fail "report created on failure"

echo "cli: $((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
