#!/usr/bin/env bash
# Runs two builds of the tool over the same libraries and compares all they
# print and write: console lines, exit codes, reports, indexes (JSON Lines
# and CSV, fresh and updated, over damaged old ones), and the overview page,
# whose <script> and <style> texts are left out of the comparison.
# Usage: scripts/compare_tools.sh BEFORE_TOOL AFTER_TOOL
set -euo pipefail
before=$(realpath "${1:?usage: scripts/compare_tools.sh BEFORE_TOOL AFTER_TOOL}")
after=$(realpath "${2:?usage: scripts/compare_tools.sh BEFORE_TOOL AFTER_TOOL}")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The library: the project's fixtures, encodes of lame's where it is there,
# damaged inputs, and names that test every escape.
lib=$work/lib
mkdir -p "$lib/plain/deep/er" "$lib/names" "$lib/damaged"
cp "$here/examples/silence.mp3" "$here"/tests/data/*.mp3 "$lib/plain/"
cp "$here/examples/silence.mp3" "$lib/plain/deep/er/x.mp3"
for name in $'new\nline' 'quote"d' 'comma,d' '<b>&amp;<!--x-->' $'\xe9t\xe9' \
  $'\u202egpj' 'sp ace' "$(printf 'x%.0s' {1..200})"; do
  cp "$here/examples/silence.mp3" "$lib/names/$name.mp3"
done
: >"$lib/damaged/empty.mp3"
echo "not audio" >"$lib/damaged/text.mp3"
head -c 3000 "$here/examples/silence.mp3" >"$lib/damaged/cut.mp3"
ln -s ../plain/silence.mp3 "$lib/names/link.mp3"
ln -s ../plain "$lib/names/folder-link"
if command -v lame >/dev/null && command -v ffmpeg >/dev/null; then
  ffmpeg -v error -y -f lavfi -i sine=duration=2 -ac 2 -ar 44100 "$work/tone.wav"
  lame --quiet -V 2 --tt "Tïtle" --ta "Ärtist" --ty 1999 --tg 17 "$work/tone.wav" "$lib/plain/vbr.mp3"
  lame --quiet -b 96 --id3v1-only --tt "One" "$work/tone.wav" "$lib/plain/cbr-v1.mp3"
  lame --quiet --abr 64 -m m --resample 22.05 "$work/tone.wav" "$lib/plain/abr.mp3"
fi
corpus=$here/build/peers/corpus
[ -d "$corpus" ] && cp -r "$corpus" "$lib/corpus"

# Every scenario in a folder of each tool's own, the same names in both.
differences=0
scenario() {  # name, then the tool's arguments with TOOL, OUT standing for them
  local name=$1; shift
  for side in before after; do
    local tool=$before; [ $side = after ] && tool=$after
    # Both run at one path, so that the paths they print are the same.
    local out=$work/run/$name
    rm -rf "$out"; mkdir -p "$out" "$work/$side"
    [ -d "$work/pre-$side/$name" ] && cp -a "$work/pre-$side/$name/." "$out/"
    local args=()
    for a in "$@"; do a=${a//OUT/$out}; args+=("$a"); done
    (cd "$work" && "$tool" "${args[@]}" >"$out/.stdout" 2>"$out/.stderr"; echo $? >"$out/.status") || true
    # The time a run took is all that may differ in its summary.
    sed -i -E 's/ in [0-9]+\.[0-9]{2} s$/ in T s/' "$out/.stderr"
    find "$out" -name '*.html' -exec perl -0pi -e \
      's#<style>.*?</style>#<style>STYLE</style>#s; s#</section><script>.*?</script></body>#</section><script>SCRIPT</script></body>#s' {} +
    rm -rf "$work/$side/$name"; mv "$out" "$work/$side/$name"
  done
  if ! diff -r "$work/before/$name" "$work/after/$name" >"$work/$name.diff" 2>&1; then
    echo "DIFFERS: $name"; cut -c1-300 "$work/$name.diff" | head -n 20; differences=$((differences + 1))
  else
    echo "same: $name ($(find "$work/after/$name" -type f | wc -l) files)"
  fi
}

# A folder whose name holds a backslash, beside the folders it is not: a
# POSIX name, not a path of two.
slashed=$work/slashed
mkdir -p "$slashed/a\\b" "$slashed/a/b"
cp "$here/examples/silence.mp3" "$slashed/a\\b/x.mp3"
cp "$here/examples/silence.mp3" "$slashed/a/b/x.mp3"
scenario backslash-folder -o OUT/r "$slashed"

scenario reports -j 1 -o OUT/r --index OUT/i.jsonl --overview OUT/p.html "$lib"
scenario reports-j4 -j 4 -o OUT/r --index OUT/i.csv --overview OUT/p.html "$lib" "$lib/plain/silence.mp3"
scenario index-only -q --index OUT/i.jsonl --overview OUT/p.html "$lib"
scenario csv-only --index OUT/i.csv "$lib"
scenario stdout-index -q --index /dev/stdout "$lib/plain"
scenario single "$lib/plain/silence.mp3" OUT/one.txt
scenario single-missing "$lib/nothing.mp3" OUT/one.txt
scenario single-folder "$lib" OUT/one.txt
scenario usage-nothing
scenario usage-jobs -j 0 --index OUT/i.jsonl "$lib"
scenario usage-format --index OUT/i.json "$lib"
scenario usage-update --update "$lib"
scenario usage-missing-value --index
scenario usage-several a.mp3 b.mp3 c.mp3
scenario usage-quiet -q a.mp3 b.txt
scenario help --help
scenario version --version
scenario clash -o OUT/r "$lib/plain" "$lib/plain"
scenario index-over-input --index "$lib/plain/silence.mp3" "$lib/plain"
scenario no-such-folder --index OUT/missing/i.jsonl "$lib/plain"
scenario index-is-folder --index OUT "$lib/plain"

# Updates: a first run, then again unchanged, then over damaged old lines.
for format in jsonl csv; do
  for side in before after; do
    tool=$before; [ $side = after ] && tool=$after
    rm -rf "$work/seed"; mkdir -p "$work/seed"
    "$tool" -q -o "$work/seed/r" --index "$work/seed/i.$format" "$lib" >/dev/null 2>&1 || true
    rm -rf "$work/seed-$side"; mv "$work/seed" "$work/seed-$side"
  done
  cmp "$work/seed-before/i.$format" "$work/seed-after/i.$format" || { echo "DIFFERS: seed $format"; differences=$((differences + 1)); }
  seed=$work/seed-after/i.$format
  variant() {  # name, then a sed program for the old index
    local name=$1 program=$2
    for side in before after; do
      local pre=$work/pre-$side/update-$format-$name
      mkdir -p "$pre"
      sed -E "$program" "$seed" >"$pre/i.$format"
      touch -r "$seed" "$pre/i.$format"
    done
    scenario "update-$format-$name" --update --index "OUT/i.$format" --overview OUT/p.html "$lib"
  }
  variant unchanged ''
  variant rubbish '5s/.*/rubbish/'
  variant cut '7s/^(.{40}).*/\1/'
  variant twice '3p'
  variant dropped '4d'
  variant numbers 's/"?fileSize"?:?83400/fileSize:83401/'
done

echo "$differences scenarios differ"
[ "$differences" = 0 ]
