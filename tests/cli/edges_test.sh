#!/usr/bin/env bash
# The batch form at its edges: where the index goes (a FIFO, standard output,
# a device, a link, a read-only file, a folder), links planted under the
# output folder, a full disk, a folder it may not write, names that are not
# UTF-8, paths longer than the library's buffers, and the progress line on a
# narrow terminal. Nothing outside -o DIR or other than the named index may
# be written. The permission cases run as an ordinary user (nobody) when
# the test runs as root; the full disk needs root (a tmpfs of its own).
# Usage: edges_test.sh TOOL SAMPLE.mp3
set -u
tool=$(realpath "$1")
sample=$(realpath "$2")
# shellcheck source=tests/cli/checks.sh
. "$(dirname "$0")/checks.sh"
# Every file under the working folder but the named ones, with its size and time.
snapshot() {
  find . -path ./out -prune -o -path "./$1" -prune -o -name '*.stdout' -o -name '*.stderr' -o \
    -type d -printf '%p %y\n' -o -printf '%p %s %T@ %y\n' | sort
}

mkdir -p lib/sub
cp "$sample" lib/a.mp3
cp "$sample" lib/c.mp3
cp "$sample" lib/sub/b.mp3

# The index into a FIFO, a device, standard output: written into, never
# replaced by a file; on standard output the console lines go to standard error.
mkfifo fifo.jsonl
# A tool that never opens the FIFO leaves the reader waiting: not for ever.
timeout 60 cat fifo.jsonl >fifo.out &
reader=$!
"$tool" -q --index fifo.jsonl -o out lib >fifo.stdout 2>fifo.stderr
expect_status 0 $? "index into a FIFO"
wait $reader
check [ -p fifo.jsonl ] || fail "the FIFO was replaced"
check [ "$(wc -l <fifo.out)" = 3 ] || fail "records through the FIFO: $(cat fifo.out)"
rm -rf out
"$tool" --index /dev/stdout -o out lib >stdout.jsonl 2>stdout.stderr
expect_status 0 $? "index on standard output"
check python3 -c "import json, sys; [json.loads(l) for l in open(sys.argv[1])]" stdout.jsonl ||
  fail "standard output holds more than records: $(head -c 300 stdout.jsonl)"
check [ "$(wc -l <stdout.jsonl)" = 3 ] || fail "records on standard output: $(wc -l <stdout.jsonl)"
check grep -q '^Analyzing MP3 file: lib/a.mp3$' stdout.stderr || fail "console lines not on standard error"
rm -rf out
"$tool" -q --index /dev/stdout -o out lib | python3 -c "import json, sys; print(len([json.loads(l) for l in sys.stdin]))" >piped.count
check [ "$(cat piped.count)" = 3 ] || fail "records through a pipe: $(cat piped.count)"
rm -rf out
if [ "$(id -u)" = 0 ]; then
  mknod device c 1 3  # a null device of the test's own
else
  ln -s /dev/null device
fi
"$tool" -q --index device --index-format csv -o out lib >/dev/null 2>device.stderr
expect_status 0 $? "index into a device"
check [ -c device ] || fail "the device was replaced: $(ls -l device)"
rm -rf out

# A link to a file: the target is replaced, the link stays.
echo "old" >target.jsonl
ln -s target.jsonl link.jsonl
"$tool" -q --index link.jsonl -o out lib 2>/dev/null
expect_status 0 $? "index through a link"
check [ -L link.jsonl ] && [ "$(readlink link.jsonl)" = target.jsonl ] || fail "the link was replaced"
check [ "$(wc -l <target.jsonl)" = 3 ] || fail "the link's target: $(cat target.jsonl)"
rm -rf out
# A link to a target not made yet, through a second link in another folder:
# the target is made where the links lead, and both links stay.
mkdir -p elsewhere/real
ln -s elsewhere/hop.jsonl missing.jsonl
ln -s real/made.jsonl elsewhere/hop.jsonl
ln -s elsewhere/real/made.html missing.html
"$tool" -q --index missing.jsonl --overview missing.html lib 2>/dev/null
expect_status 0 $? "index and page through links to missing targets"
check [ -L missing.jsonl ] && [ -L elsewhere/hop.jsonl ] && [ -L missing.html ] ||
  fail "a link to a missing target was replaced: $(ls -l missing.jsonl missing.html)"
check [ "$(wc -l <elsewhere/real/made.jsonl)" = 3 ] && [ -s elsewhere/real/made.html ] ||
  fail "the missing targets were not made: $(ls -l elsewhere/real)"

# Refused up front, with the reason, nothing written: a folder, a missing folder.
refused() {  # name, expected message, index...
  local name=$1 message=$2
  shift 2
  local before
  before=$(snapshot none)
  "$tool" -q --index "$@" -o out lib >refused.stdout 2>refused.stderr
  expect_status 2 $? "$name"
  check [ "$(cat refused.stderr)" = "$message" ] || fail "$name: $(cat refused.stderr)"
  check [ "$(snapshot none)" = "$before" ] && [ ! -e out ] || fail "$name: something was written"
}
mkdir folder.jsonl
refused "an index onto a folder" "tolvanex: the index 'folder.jsonl': Is a directory" folder.jsonl
refused "an index in a missing folder" \
  "tolvanex: the index 'missing/x.jsonl': No such file or directory" missing/x.jsonl

# Links planted under the output folder are never followed: a report that
# is a link, a report folder that is a link. Nothing outside DIR changes.
mkdir -p planted/sub docs
echo "my notes" >notes.txt
ln -s ../notes.txt planted/a.mp3.txt
rmdir planted/sub
ln -s ../docs planted/sub
before=$(snapshot planted)
"$tool" --index planted.jsonl -o planted lib >planted.stdout 2>planted.stderr
expect_status 1 $? "links under the output folder"
check [ "$(cat notes.txt)" = "my notes" ] || fail "a planted link's target was written"
check [ -z "$(ls docs)" ] || fail "reports were written through a planted folder link: $(ls docs)"
check [ -L planted/a.mp3.txt ] && [ -L planted/sub ] || fail "a planted link was replaced"
check [ -f planted/c.mp3.txt ] || fail "the report beside the links"
after=$(snapshot planted | grep -v "^./planted.jsonl ")
check [ "$after" = "$before" ] || fail "written outside the output folder: $(diff <(echo "$before") <(echo "$after"))"
check grep -qx "tolvanex: cannot write 'planted/a.mp3.txt': its path holds a symbolic link, which is not followed" planted.stderr ||
  fail "planted report link: $(cat planted.stderr)"
check grep -qx "tolvanex: cannot write 'planted/sub/b.mp3.txt': its path holds a symbolic link, which is not followed" planted.stderr ||
  fail "planted folder link: $(cat planted.stderr)"
check grep -q '"error":"Error: Cannot write report file '"'"'planted/a.mp3.txt'"'"': its path holds a symbolic link' planted.jsonl ||
  fail "the index's error: $(cat planted.jsonl)"

# One report written: singular.
"$tool" -o one lib/a.mp3 >/dev/null 2>one.stderr
check grep -qxE '1 report written, 0 failed in [0-9.]+ s' one.stderr || fail "summary of one: $(cat one.stderr)"

# Names that are not UTF-8 are analysed by their bytes, shown as they are,
# and written into the index so that a reader gets the bytes back.
mkdir latin
cp "$sample" "latin/caf$(printf '\xe9').mp3"
"$tool" --index latin.jsonl -o latin-out latin >latin.stdout 2>latin.stderr
expect_status 0 $? "a Latin-1 name"
check grep -q "^Analyzing MP3 file: latin/caf$(printf '\xe9').mp3$" latin.stdout || fail "the name's bytes on the console"
check [ -f "latin-out/caf$(printf '\xe9').mp3.txt" ] || fail "the Latin-1 name's report"
check grep -q 'caf\\udce9.mp3' latin.jsonl || fail "surrogateescape in JSON: $(cat latin.jsonl)"
check python3 -c '
import json, os, sys
record = json.loads(open(sys.argv[1], encoding="utf-8").readline())
assert os.path.exists(os.fsencode(record["input"])), record["input"]' latin.jsonl || fail "the name read back from JSON"
"$tool" -q --index latin.csv -o latin-out2 latin 2>/dev/null
check grep -q "^latin/caf$(printf '\xe9').mp3," latin.csv || fail "the name's bytes in CSV"
check python3 "$here/check_index.py" latin.jsonl jsonl latin.stdout || fail "the Latin-1 index"

# A backslash is part of a POSIX name: the folder a\b is one folder, beside
# a/b, and each keeps its own report.
mkdir -p slash/'a\b' slash/a/b
cp "$sample" slash/'a\b'/x.mp3
cp "$sample" slash/a/b/x.mp3
"$tool" -q -o slash-out slash >/dev/null 2>slash.stderr
expect_status 0 $? "a folder named with a backslash"
check grep -qx "Source File: *slash/a\\\\b/x.mp3" slash-out/'a\b'/x.mp3.txt ||
  fail "the report of a\\b/x.mp3: $(ls -R slash-out)"
check grep -qx "Source File: *slash/a/b/x.mp3" slash-out/a/b/x.mp3.txt || fail "the report of a/b/x.mp3"

# Paths past the library's 199-byte buffers, input and report alike: analysed
# and reported; the report's source line holds the path's first 255 bytes.
deep=deep/$(printf 'Artist Name %.0s' {1..8})/$(printf 'Album (Deluxe Edition) [2019] %.0s' {1..6})
mkdir -p "$deep"
cp "$sample" "$deep/01 A Song With A Long Name.mp3"
input="$deep/01 A Song With A Long Name.mp3"
"$tool" --index deep.jsonl -o deep-out deep >deep.stdout 2>deep.stderr
expect_status 0 $? "a path of ${#input} bytes"
report="deep-out/${input#deep/}.txt"
check [ -f "$report" ] || fail "no report at ${#report} bytes"
check grep -qxF "Source File:                    ${input:0:255}" "$report" || fail "source line: $(grep Source "$report")"
check python3 "$here/check_index.py" deep.jsonl jsonl deep.stdout || fail "the deep index"

# The progress line fits a narrow terminal and is not shown on a tiny one.
mkdir many
for i in $(seq 1 200); do ln lib/a.mp3 "many/$i.mp3"; done
for columns in 40 25 19; do
  rm -rf narrow-out
  script -qfec "stty cols $columns rows 24; '$tool' -j 2 -o narrow-out many >/dev/null" "narrow$columns.log" >/dev/null 2>&1
  check python3 - "narrow$columns.log" "$columns" <<'PY' || fail "progress on $columns columns"
import re, sys
data = open(sys.argv[1], "rb").read()
columns = int(sys.argv[2])
draws = [d for d in re.split(rb"[\r\n]", data) if re.match(rb"\d+/\d+", d)]
if columns < 20:
    assert not draws, draws[:3]
else:
    assert draws, "no progress line"
    widest = max(len(d.rstrip(b" ")) for d in draws)
    assert widest <= columns - 1, (widest, [d for d in draws if len(d.rstrip()) > columns - 1][:3])
PY
done

# As an ordinary user: an index that is read-only, an output folder it may
# not write. Refused up front with the system's reason, nothing written.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  mkdir -m 777 user
  cp -r lib user/lib
  chmod -R a+rX user/lib
  echo "kept" >user/ro.jsonl
  chmod 444 user/ro.jsonl
  mkdir -m 755 user/locked
  as_user() { (cd user && setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" "$@"); }
  as_user -q --index ro.jsonl -o out lib >user.stdout 2>user.stderr
  expect_status 2 $? "a read-only index"
  check [ "$(cat user.stderr)" = "tolvanex: the index 'ro.jsonl': Permission denied" ] || fail "read-only index: $(cat user.stderr)"
  check [ "$(cat user/ro.jsonl)" = kept ] && [ ! -e user/out ] || fail "written despite a read-only index"
  as_user -o locked/out lib >user.stdout 2>user.stderr
  expect_status 2 $? "an output folder that cannot be made"
  check [ "$(cat user.stderr)" = "tolvanex: cannot write reports in 'locked/out': Permission denied" ] ||
    fail "unwritable output: $(cat user.stderr)"
  check [ ! -s user.stdout ] || fail "inputs were analysed before the output folder was checked"
  as_user -o locked lib >user.stdout 2>user.stderr
  expect_status 2 $? "an output folder that cannot be written"
  check [ "$(cat user.stderr)" = "tolvanex: cannot write reports in 'locked': Permission denied" ] ||
    fail "unwritable output: $(cat user.stderr)"
fi

# A full disk: each report that cannot be written is told with its reason
# and removed, so no empty or partial report is left to be taken for one.
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  mkdir full
  unshare --mount sh -c "mount -t tmpfs -o size=64k tmpfs full &&
    '$tool' -j 4 --index full.jsonl -o full many >full.stdout 2>full.stderr; echo \$? >full.status;
    for f in full/*.txt; do [ \"\$(grep -c '' \"\$f\")\" = 45 ] || echo \"\$f\"; done >full.partial;
    ls full | wc -l >full.count" 2>/dev/null
  expect_status 1 "$(cat full.status)" "a full disk"
  check [ ! -s full.partial ] || fail "partial reports left on a full disk: $(head -n3 full.partial)"
  check grep -qE "^tolvanex: cannot write 'full/[0-9]+\.mp3\.txt': No space left on device$" full.stderr ||
    fail "full disk message: $(head -n3 full.stderr)"
  check [ "$(cat full.count)" -lt 200 ] || fail "every report fitted on the small disk"
  check grep -q '"error":"Error: Cannot write report file .*: No space left on device"' full.jsonl ||
    fail "the index's error on a full disk"
fi

# Temporaries a killed run left: removed beside the index and the page, and
# in the report folders once one of the index's is found; only the exact
# ".NAME.<digits>.tmp" of this run's own outputs, only plain files, and
# never one that a run holds locked.
mkdir -p tmps
"$tool" -q --index tmps/i.jsonl -o tmps/out lib 2>/dev/null
report=$(cd tmps/out && find . -name '*.txt' | head -n 1)
report_dir=tmps/out/$(dirname "$report")
report_name=$(basename "$report")
touch tmps/.i.jsonl.12.tmp tmps/.p.html.34.tmp "$report_dir/.$report_name.56.tmp"
touch tmps/.i.jsonl.x.tmp tmps/.i.jsonl..tmp tmps/.other.jsonl.7.tmp tmps/i.jsonl.8.tmp \
  "$report_dir/.unplanned.txt.9.tmp"
ln -s i.jsonl tmps/.i.jsonl.10.tmp
touch tmps/.i.jsonl.11.tmp
(
  exec 9<tmps/.i.jsonl.11.tmp
  flock 9
  "$tool" -q --update --index tmps/i.jsonl --overview tmps/p.html -o tmps/out lib 2>/dev/null
)
expect_status 0 $? "an update after a killed run"
for gone in .i.jsonl.12.tmp .p.html.34.tmp; do
  check [ ! -e "tmps/$gone" ] || fail "a left temporary was kept: $gone"
done
check [ ! -e "$report_dir/.$report_name.56.tmp" ] || fail "a report's left temporary was kept"
for kept in .i.jsonl.x.tmp .i.jsonl..tmp .other.jsonl.7.tmp i.jsonl.8.tmp .i.jsonl.11.tmp; do
  check [ -f "tmps/$kept" ] || fail "a file not ours, or held, was removed: $kept"
done
check [ -L tmps/.i.jsonl.10.tmp ] && [ -f "$report_dir/.unplanned.txt.9.tmp" ] ||
  fail "a link or another input's temporary was removed"

summary edges
