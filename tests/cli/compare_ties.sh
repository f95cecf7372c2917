#!/usr/bin/env bash
# compare_ties.sh SAMPLE REFERENCE_TOOL COMMAND...: the batch reports that
# COMMAND (a tool of another build, after any emulator that runs it) writes
# on a corpus of figures that are exact decimal ties equal REFERENCE_TOOL's
# byte for byte, but for CR LF line ends.
set -euo pipefail
sample=$1
reference=$(realpath "$2")
shift 2
# The command runs from inside the corpus, so its files are named as they stand.
command=()
for word in "$@"; do
  if [ -e "$word" ]; then command+=("$(realpath "$word")"); else command+=("$word"); fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/make_tie_corpus.py" "$sample" "$work/corpus"
cd "$work/corpus"
"$reference" --quiet -o "$work/expected" -- *.mp3 >/dev/null 2>"$work/log" || { cat "$work/log"; exit 1; }
"${command[@]}" --quiet -o "$work/got" -- *.mp3 >/dev/null 2>"$work/log" || { cat "$work/log"; exit 1; }
failures=0
count=0
for expected in "$work"/expected/*.txt; do
  name=$(basename "$expected")
  count=$((count + 1))
  if ! cmp -s "$expected" <(sed 's/\r$//' "$work/got/$name" 2>/dev/null); then
    [ "$failures" -lt 5 ] && { echo "FAIL: $name"; diff "$expected" <(sed 's/\r$//' "$work/got/$name") || true; }
    failures=$((failures + 1))
  fi
done
echo "tie reports: $((count - failures)) of $count equal the reference"
[ "$failures" = 0 ] && [ "$count" -gt 0 ]
