#!/usr/bin/env bash
# kill -9 at random moments of an index-only run, an update and a run with
# reports, KILLS times each: afterwards the index is the old one intact or
# the new one complete, no report is empty or cut short, and the next
# --update gives exactly a full run's records and leaves no temporary.
# Usage: kill_test.sh TOOL SAMPLE.mp3 [KILLS]
set -u
tool=$(realpath "$1")
sample=$(realpath "$2")
kills=${3:-50}
# shellcheck source=tests/cli/checks.sh
. "$(dirname "$0")/checks.sh"
data=$here/../data

# 1,000 inputs in 10 folders, hard links of a few files: the runs are long
# enough to be killed at every stage, short enough to be run 150 times.
python3 - "$sample" "$data" <<'PY'
import os, sys
sample, data = sys.argv[1], sys.argv[2]
files = [sample] + sorted(os.path.join(data, f) for f in os.listdir(data) if f.endswith(".mp3"))
for i in range(1000):
    folder = f"lib/{i // 100}"
    os.makedirs(folder, exist_ok=True)
    os.link(files[i % len(files)], f"{folder}/{i}.mp3")
PY
# A copy of its own for the inputs an update finds changed.
for ((i = 0; i < 1000; i += 97)); do
  cp "lib/$((i / 100))/$i.mp3" tmp.mp3 && mv tmp.mp3 "lib/$((i / 100))/$i.mp3"
done

"$tool" -q --index idx.jsonl -o out lib >/dev/null 2>&1

# A few inputs given a new time: the next run's index differs from the last.
change() {
  local k
  for k in 1 2 3; do
    local i=$(((RANDOM * 32768 + RANDOM) % 1000 / 97 * 97))
    touch -d "@$((1700000000 + RANDOM * 1000 + RANDOM))" "lib/$((i / 100))/$i.mp3"
  done
}

# Every report there ends as a report ends.
reports_whole() {
  python3 - <<'PY'
import os, sys
end = b"END OF REPORT\n" + b"=" * 80 + b"\n"
for folder, _, names in os.walk("out"):
    for name in names:
        if name.endswith(".txt"):
            with open(os.path.join(folder, name), "rb") as f:
                if not f.read().endswith(end):
                    sys.exit(1)
PY
}

# series name, then the run's options
series() {
  local name=$1 n
  shift
  local reports=()
  [ "$name" = "reports" ] && reports=(-o out)
  # How long the run takes here, in milliseconds: the kills fall in it.
  change
  local start span
  start=$(date +%s%N)
  "$tool" -q "$@" lib >/dev/null 2>&1
  span=$((($(date +%s%N) - start) / 1000000 + 2))
  for ((n = 0; n < kills; ++n)); do
    change
    cp idx.jsonl old.jsonl
    "$tool" -q "$@" lib >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((RANDOM % span / 1000)) $((RANDOM % span % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    cp idx.jsonl killed.jsonl
    if [ -d out ]; then
      check reports_whole || fail "$name, kill $n: a report empty or cut short"
    fi
    # The next update cleans up after the killed run: no temporary anywhere.
    "$tool" -q --update "${reports[@]}" --index idx.jsonl lib >/dev/null 2>&1
    local left
    left=$(find . -name '.*.tmp')
    checks=$((checks + 1))
    [ -z "$left" ] || fail "$name, kill $n: temporaries left: $left"
    # The index a whole run of this state writes: the killed run left the
    # old one or that one, and the update wrote that one.
    "$tool" -q "${reports[@]}" --index full.jsonl lib >/dev/null 2>&1
    checks=$((checks + 2))
    cmp -s killed.jsonl old.jsonl || cmp -s killed.jsonl full.jsonl ||
      fail "$name, kill $n: the index is neither the old one nor the new one"
    cmp -s idx.jsonl full.jsonl || fail "$name, kill $n: the update after it differs from a full run"
    [ "$failures" -gt 5 ] && break
  done
}

series "index only" --index idx.jsonl
series "update" --update --index idx.jsonl
series "reports" --index idx.jsonl -o out
summary kill
