#!/usr/bin/env bash
# Index-only runs and updates: an index without reports holds the reports'
# figures; an update after inputs are rewritten, added and removed gives the
# very index a full run gives, also from a damaged old index; a report
# deleted or older than its input is made again; Ctrl-C during an update
# keeps what was known. Usage: update_test.sh TOOL SAMPLE.mp3
set -u
tool=$(realpath "$1")
sample=$(realpath "$2")
# shellcheck source=tests/cli/checks.sh
. "$(dirname "$0")/checks.sh"
data=$here/../data
same() {  # name, file, file: byte for byte
  checks=$((checks + 1))
  cmp -s "$2" "$3" || fail "$1: $(diff <(tr ',' '\n' <"$2") <(tr ',' '\n' <"$3") | head -n 6)"
}

mkdir -p lib/rock lib/jazz
cp "$sample" lib/rock/a.mp3
cp "$data"/*.mp3 lib/jazz/
printf 'not audio\n%.0s' $(seq 1 1000) >lib/jazz/text.mp3
cp "$sample" lib/rock/b.mp3

# Index only: the records of a run with reports, but for their report;
# nothing else written, and the console has no report lines.
"$tool" --index only.jsonl lib >only.stdout 2>only.stderr
expect_status 1 $? "index only (a failing input)"
check grep -qxE '4 analysed, 1 failed in [0-9.]+ s' only.stderr || fail "index-only summary: $(cat only.stderr)"
check [ "$(ls)" = "$(printf 'lib\nonly.jsonl\nonly.stderr\nonly.stdout')" ] || fail "index only wrote: $(ls)"
checks=$((checks + 1))
if grep -qE '^(Writing report to|Report generated)' only.stdout; then fail "report lines in an index-only run"; fi
"$tool" -q --index reports.jsonl -o out lib >reports.stdout 2>/dev/null
check python3 - only.jsonl reports.jsonl <<'PY' || fail "index-only figures differ from the reports' run"
import json, sys
only = [json.loads(l) for l in open(sys.argv[1])]
reports = [json.loads(l) for l in open(sys.argv[2])]
assert len(only) == len(reports) == 5, (len(only), len(reports))
for a, b in zip(only, reports):
    assert a["report"] is None, a
    if b["result"] == 999:
        assert b["report"], b
    a.pop("report"), b.pop("report")
    assert a == b, (a, b)
PY
"$tool" --index reports.jsonl -o out2 lib >reports2.stdout 2>/dev/null
check python3 "$here/check_index.py" reports.jsonl jsonl reports2.stdout || fail "the reports' index"
"$tool" -q --quiet --index quiet.jsonl lib >quiet.stdout 2>/dev/null
check [ "$(cat quiet.stdout)" = "Analyzing MP3 file: lib/jazz/text.mp3
Error: Could not read MP3 file or invalid format" ] || fail "index-only --quiet: $(cat quiet.stdout)"

# An update after changes gives a full run's index, in both formats, with
# and without reports; unchanged inputs print nothing.
for kind in jsonl csv; do
  for form in only reports; do
    name=$kind-$form
    rm -rf "u-$name" "f-$name"
    opts=()
    [ $form = reports ] && opts=(-o "out-$name")
    cp -r lib "u-$name"
    "$tool" -q --index "$name.$kind" "${opts[@]}" "u-$name" >/dev/null 2>&1
    "$tool" --update --index "$name.$kind" "${opts[@]}" "u-$name" >"$name.stdout" 2>"$name.stderr"
    expect_status 1 $? "$name: an update of nothing changed"
    check [ "$(cat "$name.stdout")" = "Analyzing MP3 file: u-$name/jazz/text.mp3
Error: Could not read MP3 file or invalid format" ] || fail "$name: an unchanged update printed: $(cat "$name.stdout")"
    written=$([ $form = reports ] && echo "0 reports written" || echo "0 analysed")
    check grep -qxE "$written, 4 unchanged, 1 failed in [0-9.]+ s; index unchanged" "$name.stderr" || fail "$name: summary $(cat "$name.stderr")"
    # Rewritten (a new time, then new contents), added, removed.
    sleep 0.01
    touch "u-$name/rock/a.mp3"
    cp "$data/eyed3-v24-utf16-picture.mp3" "u-$name/rock/b.mp3"
    cp "$sample" "u-$name/rock/new.mp3"
    rm "u-$name/jazz/id3v2-tool-v23-with-v1.mp3"
    "$tool" -q --update --index "$name.$kind" "${opts[@]}" "u-$name" >/dev/null 2>"$name.stderr"
    written=$([ $form = reports ] && echo "3 reports written" || echo "3 analysed")
    check grep -qxE "$written, 1 unchanged, 1 failed in [0-9.]+ s" "$name.stderr" || fail "$name: summary $(cat "$name.stderr")"
    "$tool" -q --index "full-$name.$kind" "${opts[@]}" "u-$name" >/dev/null 2>&1
    same "$name: the update's index and a full run's" "$name.$kind" "full-$name.$kind"
  done
done

# An update carries a record only where this run's scan made it: a
# --full-scan update of an index made without it analyses every input
# again, a second carries them all, and an update without it analyses
# them all again; each time the index is a full run's. An input with no
# stream at all is among them.
for kind in jsonl csv; do
  rm -rf s
  cp -r lib s
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(3).randbytes(300000))' >s/jazz/noise.mp3
  "$tool" -q --index "s-headers.$kind" s >/dev/null 2>&1
  "$tool" -q --full-scan --index "s-full.$kind" s >/dev/null 2>&1
  "$tool" -q --index "s.$kind" s >/dev/null 2>&1
  for step in "full 5 0" "full 0 5 unchanged" "headers 5 0"; do
    set -- $step
    kept=$([ "${4:-}" = unchanged ] && echo "; index unchanged")
    opts=()
    [ $1 = full ] && opts=(--full-scan)
    "$tool" -q "${opts[@]}" --update --index "s.$kind" s >/dev/null 2>"s.stderr"
    check grep -qxE "$2 analysed, $3 unchanged, 1 failed in [0-9.]+ s$kept" s.stderr ||
      fail "$kind: an update by the $1 scan: $(cat s.stderr)"
    same "$kind: an update by the $1 scan and a full run's" "s.$kind" "s-$1.$kind"
  done
done

# A report deleted, or older than its input, is made again.
cp -r lib r
"$tool" -q --index r.jsonl -o r-out r >/dev/null 2>&1
rm r-out/rock/a.mp3.txt
touch -d '2000-01-01' r-out/rock/b.mp3.txt
"$tool" --update --index r.jsonl -o r-out r >r.stdout 2>r.stderr
check grep -qxE '2 reports written, 2 unchanged, 1 failed in [0-9.]+ s; index unchanged' r.stderr || fail "stale reports: $(cat r.stderr)"
check [ -f r-out/rock/a.mp3.txt ] && [ "$(date -r r-out/rock/b.mp3.txt +%Y)" != 2000 ] || fail "reports not made again"
# A report emptied or cut short, though newer than its input, is made again;
# each is written whole, its old permissions kept, and nothing is left beside it.
: >r-out/rock/a.mp3.txt
head -c 300 r-out/rock/b.mp3.txt >r-cut && cat r-cut >r-out/rock/b.mp3.txt
chmod 600 r-out/rock/b.mp3.txt
touch r-out/rock/a.mp3.txt r-out/rock/b.mp3.txt
"$tool" --update --index r.jsonl -o r-out r >r.stdout 2>r.stderr
check grep -qxE '2 reports written, 2 unchanged, 1 failed in [0-9.]+ s; index unchanged' r.stderr || fail "reports emptied or cut: $(cat r.stderr)"
check [ "$(tail -n2 r-out/rock/a.mp3.txt | head -n1)" = "END OF REPORT" ] &&
  [ "$(tail -n2 r-out/rock/b.mp3.txt | head -n1)" = "END OF REPORT" ] || fail "reports emptied or cut: not made again"
check [ "$(stat -c %a r-out/rock/b.mp3.txt)" = 600 ] || fail "a report made again lost its permissions"
check [ -z "$(find r-out -name '.*.tmp')" ] || fail "temporaries left: $(find r-out -name '.*.tmp')"

# A damaged old index: what cannot be read is set aside with one warning,
# its inputs analysed again; the result is a full run's. An index of before
# the modification time has no record to trust.
cp -r lib d
"$tool" -q --index d-full.jsonl d >/dev/null 2>&1
"$tool" -q --index d-full.csv d >/dev/null 2>&1
damage() {  # name, expected set aside, format, sed script[, the summary's counts]
  local name=$1 aside=$2 kind=$3
  sed "$4" "d-full.$kind" >"d-$name.$kind"
  "$tool" -j 1 -q --update --index "d-$name.$kind" d >/dev/null 2>"d-$name.stderr"
  expect_status 1 $? "$name"
  if [ -n "${5:-}" ]; then
    check grep -qE "^$5, 1 failed in [0-9.]+ s$" "d-$name.stderr" || fail "$name: $(tail -n1 "d-$name.stderr")"
  fi
  same "$name: the index after an update" "d-$name.$kind" "d-full.$kind"
  if [ "$aside" = 0 ]; then
    checks=$((checks + 1))
    if grep -q "set aside" "d-$name.stderr"; then fail "$name: $(cat "d-$name.stderr")"; fi
  else
    check grep -q "^tolvanex: the index 'd-$name.$kind': $aside records\? could not be read and w[a-z]* set aside" \
      "d-$name.stderr" || fail "$name: warning $(cat "d-$name.stderr")"
  fi
}
damage "cut short" 1 jsonl '$ s/,"encoderPadding".*//'
damage "a rubbish line" 1 jsonl '2 i\rubbish {'
damage "a wrong type" 1 jsonl '1 s/"fileSize":\([0-9]*\)/"fileSize":"\1"/'
damage "a duplicate input" 2 jsonl '1 p'
damage "no modification times" 5 jsonl 's/,"modified":"[^"]*"//'
damage "CSV cut short" 1 csv '$ s/,[^,]*,[^,]*$//'
damage "CSV rubbish" 1 csv '2 i\rubbish'
damage "CSV duplicate" 2 csv '2 p'
damage "CSV of before the modification time" 5 csv '1 s/,modified//'
# Records the writer would not write, though they hold every field: numbers
# out of range or of another form, fields that go together apart, text of
# no encoding; each set aside and its input analysed again, never carried
# with a figure of its own making.
damage "a figure too small for a double" 1 jsonl '1 s/"durationSeconds":[0-9.e]*/"durationSeconds":1e-400/'
damage "a figure too large" 1 jsonl '1 s/"dataRate":[0-9.e]*/"dataRate":1e999/'
damage "a size past 2^64" 1 jsonl '1 s/"fileSize":[0-9]*/"fileSize":18446744073709551617/'
damage "a leading zero" 1 jsonl '1 s/"sampleRate":44100/"sampleRate":044100/'
damage "stream frames apart from the stream" 1 jsonl '1 s/"streamFrames":[0-9]*/"streamFrames":null/'
damage "a lone surrogate in a tag" 1 jsonl 's/"title":"Night Drive"/"title":"Night \\ud800Drive"/'
damage "bytes of no encoding in a tag" 1 jsonl "s/\"title\":\"Night Drive\"/\"title\":\"Night $(printf '\xff')Drive\"/"
# A CSV row read after another takes nothing of it: b.mp3's row after
# a.mp3's, the same size.
damage "CSV an empty figure" 1 csv '6 s/^\([^,]*,[^,]*,[^,]*,[^,]*,\)[0-9]*/\1""/'
damage "CSV a figure past 2^64" 1 csv '6 s/^\([^,]*,[^,]*,[^,]*,[^,]*,\)[0-9]*/\199999999999999999999/'
damage "CSV a figure too large" 1 csv '6 s/,\([0-9]*\.[0-9]*\),\([0-9]*\),\([0-9]*\),/,1e999,\2,\3,/'
damage "CSV an empty result" 1 csv '6 s/^\([^,]*,[^,]*,\)999/\1""/'
# A stray quote sets aside its own row, not the rest of the file.
damage "CSV a stray quote" 1 csv '3 s/^\([^,]*\)\.mp3,/\1".mp3,/' "1 analysed, 3 unchanged"
# A failure's error grown long, its last cell dropped: read once, whole.
damage "CSV a long error, a cell short" 1 csv "4 s/,Error: Could not read MP3 file or invalid format,/,$(printf 'e%.0s' {1..100}),/; 4 s/,[^,]*\r\$/\r/"
# Indexes of the older formats: before the stream's problems and first
# frame were recorded, before the scan that made the stream figures, and
# before the tags as a player shows them. Their records are read as none,
# told apart from damage, and their inputs analysed again (a CSV header of
# any of them trusts no row); the result is a full run's.
python3 - <<'PY'
import csv, re
player = re.compile(r',"playerTitle":.*?,"tagVersions":\[[^\]]*\]')
with open("d-full.jsonl") as f, open("d-older.jsonl", "w") as out, \
        open("d-previous.jsonl", "w") as previous, open("d-untagged.jsonl", "w") as untagged:
    for line in f:
        line = player.sub("", line)
        untagged.write(line)
        cut = ',"streamHeader"' if '"result":1,' in line else ',"streamProblems"'
        out.write(line[:line.index(cut)] + "}\n")
        previous.write(re.sub(r',"scan":"[a-z]*"', "", line))
with open("d-full.csv", newline="") as f:
    rows = list(csv.reader(f))
first, last = rows[0].index("playerTitle"), rows[0].index("tagVersions")
rows = [row[:first] + row[last + 1:] for row in rows]
cut, scan = rows[0].index("streamProblems"), rows[0].index("scan")
with open("d-older.csv", "w", newline="") as out, open("d-previous.csv", "w", newline="") as previous, \
        open("d-untagged.csv", "w", newline="") as untagged:
    csv.writer(untagged, lineterminator="\r\n").writerows(rows)
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(rows[0][:cut])
    for row in rows[1:]:
        row = row[:cut]
        if row[2] == "1":
            row[24:] = [""] * (cut - 24)
        writer.writerow(row)
    writer = csv.writer(previous, lineterminator="\r\n")
    for row in rows:
        writer.writerow(row[:scan] + row[scan + 1:])
PY
# name, format, records read as none: the reports' (a failure of the first
# format had no stream fields, and reads as a failure), or all of them.
for older in "older jsonl 4" "older csv 5" "previous jsonl 5" "previous csv 5" "untagged jsonl 5" \
  "untagged csv 5"; do
  set -- $older
  name=d-$1.$2
  "$tool" -j 1 -q --update --index "$name" d >/dev/null 2>"$name.stderr"
  expect_status 1 $? "$name"
  same "$name: the index after an update" "$name" "d-full.$2"
  check [ "$(head -n1 "$name.stderr")" = "tolvanex: the index '$name' is of an older format: $3 records are read as none, and an input of theirs that is still found is analysed again" ] &&
    grep -qxE '4 analysed, 0 unchanged, 1 failed in [0-9.]+ s' "$name.stderr" &&
    [ "$(wc -l <"$name.stderr")" = 2 ] || fail "$name: $(cat "$name.stderr")"
done
# A line longer than any record is set aside without being held: the
# update reads 256 MiB of it in a few megabytes.
truncate -s 256M d-long.jsonl
printf '\n' >>d-long.jsonl
cat d-full.jsonl >>d-long.jsonl
/usr/bin/time -f %M -o d-long.rss "$tool" -q --update --index d-long.jsonl d >/dev/null 2>d-long.stderr
expect_status 1 $? "a line of 256 MiB"
same "a line of 256 MiB: the index after an update" d-long.jsonl d-full.jsonl
check grep -q "^tolvanex: the index 'd-long.jsonl': 1 record could not be read" d-long.stderr ||
  fail "a line of 256 MiB: $(cat d-long.stderr)"
check [ "$(tail -n1 d-long.rss)" -lt 160000 ] || fail "a line of 256 MiB held: $(tail -n1 d-long.rss) KB"
"$tool" -q --update --index d-none.jsonl d >/dev/null 2>d-none.stderr
same "a missing index: a first run" d-none.jsonl d-full.jsonl

# Ctrl-C during an update: the new records of the inputs finished and the
# old records of those not reached; nothing known is lost.
mkdir big
for i in $(seq 1 3000); do ln lib/rock/a.mp3 "big/$i.mp3"; done
"$tool" -q --index big.jsonl big >/dev/null 2>&1
# Near the end, where no input is reached: lines that only start as
# records of their inputs, which are no records to keep.
sed -i '2990 s/,"report".*/,"rubbish/; 2995 s/,"result":999,/,"result":0999,/' big.jsonl
cp big.jsonl big-before.jsonl
touch big/*.mp3
"$tool" -j 2 --update --index big.jsonl -o big-out big >big.stdout 2>big.stderr &
pid=$!
while { [ ! -d big-out ] || [ -z "$(ls big-out)" ]; } && kill -0 $pid 2>/dev/null; do sleep 0.01; done
kill -INT $pid
wait $pid
expect_status 130 $? "an interrupted update"
check python3 - big.jsonl big-before.jsonl <<'PY' || fail "the index after an interrupted update"
import json, sys
after = [json.loads(l) for l in open(sys.argv[1])]
lines = open(sys.argv[2]).read().splitlines()
damaged = {lines[2989][:lines[2989].index(',')], lines[2994][:lines[2994].index(',')]}
before = {r["input"]: r for r in map(json.loads, (l for k, l in enumerate(lines) if k not in (2989, 2994)))}
assert [r["input"] for r in after] == list(before), "every input whose record reads back, once, in order"
new = [r for r in after if r["report"] is not None]
old = [r for r in after if r["report"] is None]
assert new and old, (len(new), len(old))
assert all(r == before[r["input"]] for r in old), "old records kept as they were"
PY
# The same in an index-only update, whose carried lines are written as they
# are: the inputs named *0.mp3 told in the index as of another size, and the
# run stopped once it has begun. Each input is then its new record or its
# old one, once, in order.
"$tool" -q --index big-index-before.jsonl big >/dev/null 2>&1
python3 - big-index-before.jsonl big-index.jsonl <<'PY'
import json, os, sys
with open(sys.argv[2], "w") as out:
    for line in open(sys.argv[1]):
        if json.loads(line)["input"].endswith("0.mp3"):
            line = line.replace(',"fileSize":', ',"fileSize":1', 1)
        out.write(line)
PY
cp big-index.jsonl big-index-told.jsonl
"$tool" -j 2 --update --index big-index.jsonl big >big-index.stdout 2>big-index.stderr &
pid=$!
while [ ! -s big-index.stdout ] && kill -0 $pid 2>/dev/null; do sleep 0.005; done
kill -INT $pid 2>/dev/null
wait $pid
status=$?
check [ $status = 130 ] || [ $status = 0 ] || fail "an interrupted index-only update: status $status"
check python3 - big-index.jsonl big-index-before.jsonl big-index-told.jsonl <<'PY' ||
import json, sys
after, before, told = ([json.loads(l) for l in open(p)] for p in sys.argv[1:])
assert [r["input"] for r in after] == [r["input"] for r in before], "every input, once, in order"
assert all(a in (b, t) for a, b, t in zip(after, before, told)), "each record new or as it was"
PY
  fail "the index after an interrupted index-only update"

# The overview page is drawn from the same records, also by an update that
# analysed nothing, and by a run with neither reports nor index.
cp -r lib o
"$tool" -q --index o.jsonl --overview o1.html o >/dev/null 2>&1
"$tool" -q --update --index o.jsonl --overview o2.html o >/dev/null 2>o2.stderr
check grep -qxE '0 analysed, 4 unchanged, 1 failed in [0-9.]+ s; index unchanged' o2.stderr || fail "overview update: $(cat o2.stderr)"
same "the page of an update and of a full run" o1.html o2.html
"$tool" -q --overview o3.html o >/dev/null 2>o3.stderr
expect_status 1 $? "an overview alone"
same "the page of a run with no index" o1.html o3.html
check grep -q "o/jazz/text.mp3" o1.html || fail "the failure on the page"

# An update that changes nothing writes nothing: the index (and the page)
# keep their bytes, their time and their inode, in both formats, with and
# without reports and the page; the summary says so. Any change rewrites.
cp -r lib n
for kind in jsonl csv; do
  for with in "" "-o n-out" "--overview n.html" "-o n-out --overview n.html"; do
    name="$kind ${with:-index only}"
    rm -rf n-out n.html "n.$kind"
    # shellcheck disable=SC2086
    "$tool" -q $with --index "n.$kind" n >/dev/null 2>&1
    before=$(stat -c '%i %Y.%y %s' "n.$kind" ${with:+$(ls n.html 2>/dev/null)})
    # shellcheck disable=SC2086
    "$tool" -q --update $with --index "n.$kind" n >/dev/null 2>n.stderr
    after=$(stat -c '%i %Y.%y %s' "n.$kind" ${with:+$(ls n.html 2>/dev/null)})
    check [ "$before" = "$after" ] || fail "$name: an unchanged update rewrote: $before / $after"
    what=index
    case $with in *overview*) what="index and page" ;; esac
    check grep -qE "unchanged, 1 failed in [0-9.]+ s; $what unchanged\$" n.stderr ||
      fail "$name: $(cat n.stderr)"
  done
  # A changed, added or removed input, another -o, the full scan, an older
  # index: each rewrites the index, to what a full run writes.
  "$tool" -q --index "n.$kind" n >/dev/null 2>&1
  for change in "touch n/rock/a.mp3" "cp n/rock/a.mp3 n/rock/c.mp3" "rm n/rock/c.mp3" \
    "opts=(-o n-other)" "opts=(--full-scan)" "sed -i 1s/fileSize/fileSizes/ n.$kind"; do
    opts=()
    cp "n.$kind" n-before
    eval "$change"
    "$tool" -q --update "${opts[@]}" --index "n.$kind" n >/dev/null 2>n.stderr
    "$tool" -q "${opts[@]}" --index "n-full.$kind" n >/dev/null 2>&1
    checks=$((checks + 1))
    if cmp -s "n.$kind" n-before || grep -q "index unchanged" n.stderr; then
      fail "$kind: $change: the index was not rewritten"
    fi
    same "$kind: $change: the index" "n.$kind" "n-full.$kind"
    rm -rf n-other
  done
done

summary update
