#!/usr/bin/env bash
# compare_reports.sh REFERENCE_TOOL COMMAND...: the reports that COMMAND (a
# tool of another build, after any emulator that runs it) writes for the
# sample and the tagger-made fixtures equal REFERENCE_TOOL's byte for byte,
# but for CR LF line ends. Run from the source folder.
set -euo pipefail
reference=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
count=0
for input in examples/*.mp3 tests/data/*.mp3; do
  name=$(basename "$input")
  "$reference" "$input" "$work/$name.expected" >/dev/null
  "$@" "$input" "$work/$name.got" >/dev/null
  count=$((count + 1))
  if ! cmp -s "$work/$name.expected" <(sed 's/\r$//' "$work/$name.got"); then
    echo "FAIL: $input"
    diff "$work/$name.expected" <(sed 's/\r$//' "$work/$name.got") || true
    failures=$((failures + 1))
  fi
done
echo "reports: $((count - failures)) of $count equal the reference"
[ "$failures" = 0 ]
