#!/usr/bin/env bash
# The batch form over a small tree made here: nested folders, an upper-case
# .MP3, a file that is not an MP3, one that fails analysis, a missing PATH, a
# symbolic-link loop, links to a file and to a folder, and clashing reports.
# Usage: batch_test.sh TOOL SAMPLE.mp3
set -u
tool=$1
sample=$2
# shellcheck source=tests/cli/checks.sh
. "$(dirname "$0")/checks.sh"

mkdir -p music/rock/old music/jazz other
cp "$sample" music/rock/a.mp3
cp "$sample" music/rock/old/B.MP3
head -c 300000 /dev/urandom >music/jazz/noise.mp3   # random bytes: a report all the same
printf 'not audio\n%.0s' $(seq 1 1000) >music/jazz/text.mp3   # fails analysis
echo "a list" >music/jazz/list.txt                      # not taken
ln -s .. music/rock/loop                                # a loop, never followed
ln -s ../rock music/jazz/rock.mp3                       # a link to a folder, never followed
ln -s ../../other/linked.mp3 music/jazz/link.mp3        # a link to a file, taken
cp "$sample" other/linked.mp3
cp "$sample" single.mp3

run() {  # out-dir, jobs, extra args...; stdout, stderr and status in files named after out-dir
  local out=$1 jobs=$2
  shift 2
  "$tool" -j "$jobs" "$@" -o "$out" music single.mp3 missing.mp3 >"$out.stdout" 2>"$out.stderr"
  echo $? >"$out.status"
}
run out1 1
run out8 8

expect_status 1 "$(cat out1.status)" "-j 1 with a failing input"
expect_status 1 "$(cat out8.status)" "-j 8 with a failing input"
expected_reports="out1/jazz/link.mp3.txt
out1/jazz/noise.mp3.txt
out1/rock/a.mp3.txt
out1/rock/old/B.MP3.txt
out1/single.mp3.txt"
check [ "$(find out1 -type f | sort)" = "$expected_reports" ] || fail "report set: $(find out1 -type f | sort)"
check diff -r out1 out8 >/dev/null || fail "reports differ between -j 1 and -j 8"
check [ "$(sed 's/out8/out1/g' out8.stdout)" = "$(cat out1.stdout)" ] || fail "standard output differs between -j 1 and -j 8"

# In input order: the folder's files by their paths' bytes, then the other PATHs.
expected_stdout="Analyzing MP3 file: music/jazz/link.mp3
Writing report to: out1/jazz/link.mp3.txt
Report generated successfully!
Analyzing MP3 file: music/jazz/noise.mp3
Writing report to: out1/jazz/noise.mp3.txt
Report generated successfully!
Analyzing MP3 file: music/jazz/text.mp3
Error: Could not read MP3 file or invalid format
Analyzing MP3 file: music/rock/a.mp3
Writing report to: out1/rock/a.mp3.txt
Report generated successfully!
Analyzing MP3 file: music/rock/old/B.MP3
Writing report to: out1/rock/old/B.MP3.txt
Report generated successfully!
Analyzing MP3 file: single.mp3
Writing report to: out1/single.mp3.txt
Report generated successfully!
Error: Cannot open file 'missing.mp3'"
check [ "$(cat out1.stdout)" = "$expected_stdout" ] || { fail "standard output"; diff <(echo "$expected_stdout") out1.stdout; }
# Not a terminal: the summary alone, no progress line.
check grep -qxE '5 reports written, 2 failed in [0-9]+\.[0-9]{2} s' out1.stderr || fail "summary: $(cat -A out1.stderr)"
check [ "$(wc -l <out1.stderr)" = 1 ] || fail "standard error holds more than the summary: $(cat -A out1.stderr)"

# Each report equals the single-file form's report on the same input.
for pair in "music/jazz/link.mp3 jazz/link.mp3" "music/jazz/noise.mp3 jazz/noise.mp3" \
            "music/rock/old/B.MP3 rock/old/B.MP3" "single.mp3 single.mp3"; do
  set -- $pair
  "$tool" "$1" single-form.txt >/dev/null
  check cmp -s single-form.txt "out1/$2.txt" || fail "report on $1 differs from the single-file form's"
done

# The index: one record per input in the order of the console lines, with
# the figures and texts of its report, as JSON Lines and as CSV; read back
# with Python's own readers. The tagger-made fixtures bring tags; a stream
# behind junk and one too short for the sampled scan bring stream fields of
# their own, the short one's on a failure.
cp "$here/../data/"*.mp3 music/jazz/
{ printf 'junk%.0s' $(seq 1 100); cat "$sample"; } >music/jazz/junk-led.mp3
head -c 2000 "$sample" >music/jazz/short.mp3
for kind in jsonl csv; do
  "$tool" -j 4 --index "index.$kind" -o "indexed-$kind" music single.mp3 missing.mp3 >"index-$kind.stdout" 2>"index-$kind.stderr"
  expect_status 1 $? "index as $kind"
  check python3 "$here/check_index.py" "index.$kind" $kind "index-$kind.stdout" || fail "index as $kind"
done
check [ "$(grep -c '"result":999' index.jsonl)" = 8 ] || fail "index records: $(cat index.jsonl)"
check python3 - index.jsonl index.csv <<'PY' || fail "the stream's problems in the index"
import csv, json, sys
jsonl = {r["input"]: r for r in map(json.loads, open(sys.argv[1], encoding="utf-8"))}
rows = {r["input"]: r for r in csv.DictReader(open(sys.argv[2], newline="", encoding="utf-8"))}
# input: result, problems, stream frames (None: no first frame)
expected = {"music/jazz/junk-led.mp3": (999, ["leadingJunk"], 200),
            "music/jazz/short.mp3": (1, [], 5),
            "music/jazz/noise.mp3": (999, ["noStream"], None),
            "music/jazz/text.mp3": (1, ["noStream"], None),
            "music/rock/a.mp3": (999, [], 200)}
for name, (result, problems, frames) in expected.items():
    r, row = jsonl[name], rows[name]
    got = (r["result"], r["streamProblems"], r["streamFrames"])
    assert got == (result, problems, frames), (name, got)
    assert row["streamProblems"] == " ".join(problems), (name, row["streamProblems"])
    assert row["streamFrames"] == ("" if frames is None else str(frames)), (name, row)
assert "streamProblems" not in jsonl["missing.mp3"], jsonl["missing.mp3"]
assert rows["missing.mp3"]["streamProblems"] == rows["missing.mp3"]["bitrateMode"] == ""
PY
# --full-scan: every frame walked. The reports, the console lines and the
# summary are a plain run's; every opened input's record says "full", its
# duration exact where a first frame was found, and an index-only run
# holds the same records. Only a full scan finds rubbish put between the
# frames (here inside one); a headerless VBR stream's frames (lame -t) are
# ffprobe's packets.
{ head -c 41900 "$sample"; printf 'rubbish %.0s' $(seq 1 125); tail -c +41901 "$sample"; } >music/jazz/gapped.mp3
if command -v lame >/dev/null; then
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(7).randbytes(441000))' |
    lame --quiet -r -s 44.1 --bitwidth 16 -t -V 4 - music/jazz/headerless.mp3 2>/dev/null
fi
for scan in plain full; do
  opts=()
  [ $scan = full ] && opts=(--full-scan)
  "$tool" -j 4 "${opts[@]}" --index "$scan.jsonl" -o "$scan-out" music single.mp3 missing.mp3 >"$scan.stdout" 2>"$scan.stderr"
  expect_status 1 $? "a $scan scan"
done
check diff -r plain-out full-out >/dev/null || fail "the reports of a full scan differ from a plain run's"
check [ "$(sed 's/full-out/plain-out/g' full.stdout)" = "$(cat plain.stdout)" ] || fail "the console lines of a full scan differ"
check [ "$(sed 's/ in [0-9.]* s$//' full.stderr)" = "$(sed 's/ in [0-9.]* s$//' plain.stderr)" ] ||
  fail "the summary of a full scan: $(cat full.stderr)"
check python3 "$here/check_index.py" --full-scan full.jsonl jsonl full.stdout || fail "the index of a full scan"
check python3 "$here/check_index.py" plain.jsonl jsonl plain.stdout || fail "the index of a plain run"
"$tool" -j 4 --full-scan --index only-full.jsonl music single.mp3 missing.mp3 >/dev/null 2>&1
packets=
if [ -f music/jazz/headerless.mp3 ] && command -v ffprobe >/dev/null; then
  packets=$(ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 music/jazz/headerless.mp3)
fi
check python3 - plain.jsonl full.jsonl only-full.jsonl "$packets" <<'PY' || fail "the records of a full scan"
import json, sys
plain, full, only = ([json.loads(l) for l in open(p, encoding="utf-8")] for p in sys.argv[1:4])
assert len(only) == len(full) == len(plain), (len(only), len(full), len(plain))
for a, b in zip(only, full):
    assert a["report"] is None, a
    a.pop("report"), b.pop("report")
    assert a == b, (a, b)
plain = {r["input"]: r for r in plain}
full = {r["input"]: r for r in full}
assert "gaps" in full["music/jazz/gapped.mp3"]["streamProblems"], full["music/jazz/gapped.mp3"]
assert "gaps" not in plain["music/jazz/gapped.mp3"]["streamProblems"], plain["music/jazz/gapped.mp3"]
headerless = "music/jazz/headerless.mp3"
if headerless in full:
    # No header counts its frames: only the full scan's duration is exact.
    assert not plain[headerless]["durationExact"], plain[headerless]
    if sys.argv[4]:
        assert full[headerless]["streamFrames"] == int(sys.argv[4]), (full[headerless], sys.argv[4])
PY
rm -f music/jazz/eyed3-*.mp3 music/jazz/id3v2-tool-*.mp3 music/jazz/junk-led.mp3 music/jazz/short.mp3 \
  music/jazz/gapped.mp3 music/jazz/headerless.mp3
# --index-format overrides the name; any other name is refused before anything is written.
"$tool" --index index.out --index-format csv -o indexed-out music >/dev/null 2>&1
check head -n1 index.out | grep -q '^input,report,result,error,' || fail "--index-format csv"
"$tool" --index index.json -o badindex music >badindex.stdout 2>badindex.stderr
expect_status 2 $? "an index named neither .jsonl nor .csv"
check [ ! -e badindex ] && [ ! -e index.json ] && [ ! -s badindex.stdout ] || fail "a refused index wrote something"
# An index that cannot be written is refused with its reason before anything is written.
"$tool" --index no-folder/index.jsonl -o unindexed music/rock >unindexed.stdout 2>unindexed.stderr
expect_status 2 $? "an index that cannot be written"
check [ "$(cat unindexed.stderr)" = "tolvanex: the index 'no-folder/index.jsonl': No such file or directory" ] ||
  fail "unwritable index message: $(cat unindexed.stderr)"
check [ ! -e unindexed ] && [ ! -s unindexed.stdout ] || fail "written beside an unwritable index"
# An index over an input is a clash.
"$tool" --index music/rock/a.mp3 --index-format jsonl -o overinput music >/dev/null 2>overinput.stderr
expect_status 2 $? "an index over an input"
check cmp -s "$sample" music/rock/a.mp3 || fail "the index overwrote an input"

# --quiet: only the lines of the inputs that failed.
run quiet 4 --quiet
check [ "$(cat quiet.stdout)" = "Analyzing MP3 file: music/jazz/text.mp3
Error: Could not read MP3 file or invalid format
Error: Cannot open file 'missing.mp3'" ] || fail "--quiet: $(cat quiet.stdout)"

# Everything reported: exit status 0.
"$tool" -o all music/rock >all.stdout 2>all.stderr
expect_status 0 $? "all reports written"
check grep -qxE '2 reports written, 0 failed in [0-9.]+ s' all.stderr || fail "summary: $(cat all.stderr)"

# Clashes stop the run before anything is written.
mkdir -p clash/x clash/y
cp "$sample" clash/x/song.mp3
cp "$sample" clash/y/song.mp3
"$tool" -o clashed clash/x/song.mp3 clash/y/song.mp3 >clash.stdout 2>clash.stderr
expect_status 2 $? "two inputs, one report"
check [ "$(cat clash.stderr)" = "tolvanex: 'clash/x/song.mp3' and 'clash/y/song.mp3' would both be reported in 'clashed/song.mp3.txt'" ] ||
  fail "clash message: $(cat clash.stderr)"
check [ ! -e clashed ] && [ ! -s clash.stdout ] || fail "a clash wrote something"
# A report that would be an input: song.mp3.txt taken as an input file.
cp "$sample" clash/x/song.mp3.txt
"$tool" -o clash/x clash/x/song.mp3 clash/x/song.mp3.txt >clash2.stdout 2>clash2.stderr
expect_status 2 $? "a report onto an input"
check grep -q "would overwrite the input 'clash/x/song.mp3.txt'" clash2.stderr || fail "overwrite message: $(cat clash2.stderr)"
check cmp -s "$sample" clash/x/song.mp3.txt || fail "the input was written"

# Progress: on a terminal only, drawn again at once whenever the console
# lines cleared it, and cleared for the summary; with the console lines in a
# file nothing on the terminal needs clearing.
mkdir many
for i in $(seq 1 30); do ln music/rock/a.mp3 "many/$i.mp3"; done
script -qfec "'$tool' -j 2 -o tty many" tty.log >/dev/null 2>&1
check python3 "$here/check_progress.py" tty.log terminal || fail "progress with the console lines on the terminal"
script -qfec "'$tool' -j 2 -o tty-file many >tty-file.stdout" tty-file.log >/dev/null 2>&1
check python3 "$here/check_progress.py" tty-file.log file || fail "progress with the console lines in a file"
check [ "$(grep -c '^Report generated successfully!$' tty-file.stdout)" = 30 ] || fail "console lines in the file"

# Ctrl-C while reports are written, by one call at a time and by eight: the
# calls in flight finish, no more start, the summary, status 130.
mkdir big
for i in $(seq 1 5000); do ln music/rock/a.mp3 "big/$i.mp3"; done
for jobs in 1 8; do
  out=bigout$jobs
  "$tool" -j $jobs --index $out.jsonl -o $out big >$out.stdout 2>$out.stderr &
  pid=$!
  while { [ ! -d $out ] || [ -z "$(ls $out)" ]; } && kill -0 $pid 2>/dev/null; do sleep 0.01; done
  kill -INT $pid
  wait $pid
  expect_status 130 $? "interrupted, -j $jobs"
  written=$(find $out -type f | wc -l)
  # One report, when the stop comes that soon (a slow build), is "1 report".
  reports=$([ "$written" = 1 ] && echo report || echo reports)
  check grep -qxE "$written $reports written, 0 failed, [0-9]+ not started \(interrupted\) in [0-9.]+ s" $out.stderr ||
    fail "interrupted summary, -j $jobs: $(cat $out.stderr) ($written reports)"
  check [ "$written" -lt 5000 ] || fail "nothing was left unstarted, -j $jobs"
  # The index tells the inputs that finished, and nothing of the others.
  check [ "$(wc -l <$out.jsonl)" = "$written" ] || fail "index after an interruption: $(wc -l <$out.jsonl) records, $written reports"
  check python3 "$here/check_index.py" $out.jsonl jsonl $out.stdout || fail "index after an interruption, -j $jobs"
done

# Ctrl-C while the plan is made (a walk over 30,000 folders), once the tool
# watches for it: nothing is written.
if [ -r /proc/self/status ]; then
  mkdir -p plan/{1..60}/{1..500}
  cp "$sample" plan/1/1/a.mp3
  cp "$sample" plan/60/500/z.mp3
  "$tool" -o planout plan >plan.stdout 2>plan.stderr &
  pid=$!
  # SigCgt shows SIGINT (bit 1) caught once the tool's handler is in place.
  # Until the shell's child has become the tool, it shows the handler the
  # child took over from this script (which catches SIGINT for its EXIT
  # trap): interrupted then, the child ends before it opens plan.stderr.
  tool_exe=$(readlink -f "$tool")
  until [ "$(readlink /proc/$pid/exe 2>/dev/null)" = "$tool_exe" ] &&
    [ $((0x$(awk '/^SigCgt:/ { print $2 }' /proc/$pid/status 2>/dev/null || echo 0) & 2)) != 0 ]; do
    kill -0 $pid 2>/dev/null || break
  done
  kill -INT $pid
  wait $pid
  expect_status 130 $? "interrupted while planning"
  check [ ! -e planout ] && [ ! -s plan.stdout ] || fail "written after an interruption while planning"
  check grep -qxE "0 reports written, 0 failed, [0-9]+ not started \(interrupted\) in [0-9.]+ s" plan.stderr ||
    fail "summary after an interruption while planning: $(cat plan.stderr)"
fi

# No sanitizer found anything in any run (a sanitized build of the tool).
for f in *.stderr; do
  checks=$((checks + 1))
  if grep -qE 'ThreadSanitizer|AddressSanitizer|LeakSanitizer|runtime error' "$f"; then
    fail "sanitizer report in $f: $(head -n 20 "$f")"
  fi
done

summary batch
