#!/usr/bin/env bash
# The batch form of a Windows tool under Wine beside the Linux tool's: a tree
# with nested folders, a failing input, a link to a folder and a link loop
# (Wine shows a symbolic link to a folder as a reparse point, as Windows
# shows a junction: never descended); the reports, console lines and exit
# status equal the Linux tool's but for CR LF and the path separator. Then
# names that differ in letter case only, ASCII and not, clash: exit status 2
# and nothing written.
# Usage: batch_windows_test.sh LINUX_TOOL SAMPLE.mp3 WINDOWS_TOOL_COMMAND...
set -u
# The run is in a folder of its own: paths given here are made absolute.
absolute() { if [ -e "$1" ]; then realpath "$1"; else printf '%s\n' "$1"; fi; }
linux=$(absolute "$1")
sample=$(absolute "$2")
shift 2
windows=()
for word in "$@"; do windows+=("$(absolute "$word")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Wine takes the arguments' bytes in the locale's encoding.
export LC_ALL=C.UTF-8
failures=0
checks=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() { checks=$((checks + 1)); "$@"; }
# CR LF to LF, and backslashes to slashes in paths the tool shows.
normal() { sed -e 's/\r$//' -e '/^Source File:\|^Analyzing\|^Writing\|^Error/ s|\\|/|g' "$@"; }

mkdir -p music/rock/old music/jazz
cp "$sample" music/rock/a.mp3
cp "$sample" music/rock/old/B.MP3
head -c 300000 /dev/urandom >music/jazz/noise.mp3
printf 'not audio\n%.0s' $(seq 1 1000) >music/jazz/text.mp3
ln -s rock music/link          # a folder link: not followed
ln -s .. music/rock/loop       # a loop: not followed

"$linux" -j 4 -o out-linux music >linux.stdout 2>linux.stderr
linux_status=$?
"${windows[@]}" -j 4 -o out-windows music >windows.stdout 2>windows.stderr
windows_status=$?
check [ "$windows_status" = "$linux_status" ] || fail "exit status $windows_status, Linux $linux_status: $(cat windows.stderr)"
reports=$(cd out-linux && find . -type f | sort)
check [ "$(cd out-windows && find . -type f | sort)" = "$reports" ] ||
  fail "report set: $(cd out-windows && find . -type f | sort | tr '\n' ' ')"
for report in $reports; do
  check cmp -s <(normal "out-windows/$report") "out-linux/$report" || fail "report $report differs"
done
check [ "$(normal windows.stdout | sed 's|out-windows|out-linux|')" = "$(cat linux.stdout)" ] ||
  fail "console lines: $(diff <(normal windows.stdout | sed 's|out-windows|out-linux|') linux.stdout)"

# Letter case: one report for two inputs, so the run is refused.
clash() {  # name, first, second
  mkdir -p "$1/a" "$1/b"
  cp "$sample" "$1/a/$2"
  cp "$sample" "$1/b/$3"
  "${windows[@]}" -o "$1-out" "$1/a/$2" "$1/b/$3" >"$1.stdout" 2>"$1.stderr"
  local status=$?
  check [ "$status" = 2 ] || fail "$1 ($2, $3): exit status $status: $(cat "$1.stderr")"
  check [ ! -e "$1-out" ] && [ ! -s "$1.stdout" ] || fail "$1: written despite the clash"
  check grep -q "would both be reported in" "$1.stderr" || fail "$1: message $(cat "$1.stderr")"
}
clash ascii X.mp3 x.mp3
clash latin Ä.mp3 ä.mp3
clash greek Σ.mp3 σ.mp3

# A file deeper than MAX_PATH (260 characters) is walked, analysed and
# reported, through extended-length paths.
deep=deep/$(printf 'Artist Name Long %.0s' {1..6})/$(printf 'Album (Deluxe Edition) [2019] %.0s' {1..5})
mkdir -p "$deep"
cp "$sample" "$deep/01 A Song With A Long Name.mp3"
cp "$sample" deep/a.mp3
"${windows[@]}" -q --index deep.jsonl -o deep-out deep >deep.stdout 2>deep.stderr
status=$?
check [ "$status" = 0 ] || fail "a path of $((${#deep} + 32)) characters: exit status $status: $(cat deep.stderr)"
check grep -qE '^2 reports written, 0 failed in [0-9.]+ s' <(tr -d '\r' <deep.stderr) || fail "deep: $(cat deep.stderr)"
check [ "$(find deep-out -type f | wc -l)" = 2 ] || fail "deep reports: $(find deep-out -type f)"
check [ "$(grep -c '"result":999' deep.jsonl)" = 2 ] || fail "deep index: $(cat deep.jsonl)"

# A folder link planted under the output folder (Wine shows a symbolic link
# to a folder as a reparse point) is never followed.
mkdir -p planted docs
ln -s ../docs planted/sub
mkdir -p plantlib/sub
cp "$sample" plantlib/sub/b.mp3
cp "$sample" plantlib/c.mp3
"${windows[@]}" -q -o planted plantlib >planted.stdout 2>planted.stderr
status=$?
check [ "$status" = 1 ] || fail "a planted folder link: exit status $status"
check [ -z "$(ls docs)" ] || fail "written through a planted folder link: $(ls docs)"
check grep -q "its path holds a symbolic link, which is not followed" planted.stderr ||
  fail "planted link message: $(cat planted.stderr)"
check [ -f planted/c.mp3.txt ] || fail "the report beside the planted link"

# Reports and the index at a drive's root (R:\, a drive of this prefix
# made for the test), whose path ends in its own backslash.
if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ]; then
  mkdir drive
  ln -sfn "$work/drive" "$WINEPREFIX/dosdevices/r:"
  "${windows[@]}" -q --index 'R:\root.jsonl' -o 'R:\' plantlib >root.stdout 2>root.stderr
  status=$?
  rm -f "$WINEPREFIX/dosdevices/r:"
  check [ "$status" = 0 ] || fail "at a drive's root: exit status $status: $(cat root.stderr)"
  check [ -f drive/c.mp3.txt ] && [ -f drive/sub/b.mp3.txt ] && [ -f drive/root.jsonl ] ||
    fail "at a drive's root: $(cd drive && find . | tr '\n' ' ')"
fi

# An update carries an unchanged input over and makes a deleted report again.
"${windows[@]}" -q --index update.jsonl -o update-out plantlib >/dev/null 2>&1
rm -f update-out/c.mp3.txt
"${windows[@]}" -q --update --index update.jsonl -o update-out plantlib >update.stdout 2>update.stderr
check grep -qE '^1 report written, 1 unchanged, 0 failed in' <(tr -d '\r' <update.stderr) ||
  fail "update: $(cat update.stderr)"
check [ -f update-out/c.mp3.txt ] || fail "update: the deleted report is not made again"

# An index-only update that changes nothing leaves the index as it is; one
# input rewritten, and the index is written again, as a full run writes it.
"${windows[@]}" -q --index only.jsonl plantlib >/dev/null 2>&1
cp only.jsonl only.before
"${windows[@]}" -q --update --index only.jsonl plantlib >only.stdout 2>only.stderr
check grep -qE '^0 analysed, 2 unchanged, 0 failed in .*; index unchanged$' \
  <(tr -d '\r' <only.stderr) || fail "index-only update: $(cat only.stderr)"
check cmp -s only.jsonl only.before || fail "index-only update: the index changed"
cat "$sample" "$sample" >plantlib/c.mp3
"${windows[@]}" -q --update --index only.jsonl plantlib >only.stdout 2>only.stderr
"${windows[@]}" -q --index only-full.jsonl plantlib >/dev/null 2>&1
check grep -qE '^1 analysed, 1 unchanged, 0 failed in [0-9.]+ s$' <(tr -d '\r' <only.stderr) ||
  fail "index-only update after a change: $(cat only.stderr)"
check cmp -s only.jsonl only-full.jsonl || fail "index-only update after a change: not a full run's index"
cp "$sample" plantlib/c.mp3

# The index into a device (NUL) is written into, not replaced.
"${windows[@]}" -q --index NUL --index-format jsonl -o nul-out plantlib/c.mp3 >/dev/null 2>nul.stderr
status=$?
check [ "$status" = 0 ] || fail "the index into NUL: exit status $status: $(cat nul.stderr)"

# The progress line fits the console: on 40 columns the rate never shows,
# on 150 it does (no rate shows before a second: the run takes several).
mkdir many
cp "$sample" many/0.mp3
for i in $(seq 1 300); do ln many/0.mp3 "many/$i.mp3"; done
for columns in 40 150; do
  rm -rf many-out
  script -qfec "stty cols $columns rows 24; $(printf '%q ' "${windows[@]}") -j 1 -o many-out many >/dev/null" \
    "narrow$columns.log" >/dev/null 2>&1
  # Wine draws the console with escape sequences; the letters stay in order.
  sed -e 's/\x1b\[[?0-9;]*[A-Za-z]//g' "narrow$columns.log" >"narrow$columns.text"
done
check grep -q "done" narrow40.text || fail "no progress line on 40 columns"
checks=$((checks + 1))
if grep -q "files/s" narrow40.text; then fail "the rate on 40 columns"; fi
check grep -q "files/s" narrow150.text || fail "no rate on 150 columns"

echo "batch on Windows: $((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
