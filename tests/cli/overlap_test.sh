#!/usr/bin/env bash
# PATHs that overlap: a folder inside another (either first), one folder or
# file by two spellings, a link to a folder inside another PATH. Each entry
# is one input, listed where the order of the run first reaches it, in the
# index, on the console, on the page and in the reports, with no clash;
# hard links under two names stay two inputs, and a folder of the same
# name elsewhere is another. Usage: overlap_test.sh TOOL SAMPLE.mp3
set -u
tool=$(realpath "$1")
sample=$(realpath "$2")
# shellcheck source=tests/cli/checks.sh
. "$(dirname "$0")/checks.sh"

mkdir -p music/Rock music/Various/CD2 other/music
for file in music/a.mp3 music/Rock/r.mp3 music/Various/v1.mp3 music/Various/v2.mp3 \
            music/Various/CD2/w.mp3 other/music/o.mp3; do
  cp "$sample" "$file"
done
ln music/Rock/r.mp3 music/Rock/r2.mp3   # a hard link: another name, another input
ln -s music/Various alias               # a PATH that leads inside another
music="music/Rock/r.mp3
music/Rock/r2.mp3
music/Various/CD2/w.mp3
music/Various/v1.mp3
music/Various/v2.mp3
music/a.mp3"

run=0
# The inputs expected, one a line, then the PATHs: a run with reports, the
# index and the page, and an index-only run.
expect_inputs() {
  local expected=$1
  shift
  run=$((run + 1))
  local name="$*" count
  count=$(printf '%s\n' "$expected" | wc -l)
  "$tool" --index "$run.jsonl" --overview "$run.html" -o "out$run" "$@" >"$run.stdout" 2>"$run.stderr"
  expect_status 0 $? "$name"
  check [ "$(sed -n 's/^{"input":"\([^"]*\)".*/\1/p' "$run.jsonl")" = "$expected" ] ||
    fail "$name: the index's inputs: $(cut -c1-60 "$run.jsonl")"
  check [ "$(sed -n 's/^Analyzing MP3 file: //p' "$run.stdout")" = "$expected" ] ||
    fail "$name: the console's inputs: $(cat "$run.stdout")"
  check grep -qxE "$count reports written, 0 failed in [0-9.]+ s" "$run.stderr" ||
    fail "$name: summary $(cat "$run.stderr")"
  check [ "$(find "out$run" -type f 2>/dev/null | wc -l)" = "$count" ] || fail "$name: reports"
  check grep -q "<title>Tolvanex overview: $count inputs</title>" "$run.html" || fail "$name: the page's count"
  "$tool" --index "$run-only.jsonl" "$@" >/dev/null 2>"$run-only.stderr"
  expect_status 0 $? "$name: index only"
  check [ "$(wc -l <"$run-only.jsonl")" = "$count" ] || fail "$name: index-only records $(wc -l <"$run-only.jsonl")"
  check grep -qxE "$count analysed, 0 failed in [0-9.]+ s" "$run-only.stderr" ||
    fail "$name: index-only summary $(cat "$run-only.stderr")"
}

expect_inputs "$music" music
expect_inputs "$music" music music/Various
expect_inputs "$music" music music/Various/CD2 music/Rock/r.mp3
expect_inputs "music/Various/CD2/w.mp3
music/Various/v1.mp3
music/Various/v2.mp3
music/Rock/r.mp3
music/Rock/r2.mp3
music/a.mp3" music/Various music
expect_inputs "$music" music music
expect_inputs "$music" music ./music/../music/
expect_inputs "$music" music alias alias/v1.mp3
expect_inputs "alias/CD2/w.mp3
alias/v1.mp3
alias/v2.mp3
music/Rock/r.mp3
music/Rock/r2.mp3
music/a.mp3" alias music
expect_inputs "music/a.mp3
$(grep -vx music/a.mp3 <<<"$music")" music/a.mp3 music
expect_inputs "$music" music music/a.mp3 music/Rock/../a.mp3
expect_inputs "music/a.mp3
music/Rock/r.mp3" music/a.mp3 music/Rock/r.mp3 music/a.mp3 ./music/a.mp3
expect_inputs "music/Rock/r2.mp3
music/Rock/r.mp3" music/Rock/r2.mp3 music/Rock/r.mp3
expect_inputs "$music
other/music/o.mp3" music other/music

# Two files with one report still clash, each named once.
mkdir -p x
cp "$sample" x/a.mp3
"$tool" -o clashed music x/a.mp3 music/a.mp3 >clash.stdout 2>clash.stderr
expect_status 2 $? "two files, one report"
check [ "$(cat clash.stderr)" = "tolvanex: 'music/a.mp3' and 'x/a.mp3' would both be reported in 'clashed/a.mp3.txt'" ] ||
  fail "clash message: $(cat clash.stderr)"

summary overlap_test
