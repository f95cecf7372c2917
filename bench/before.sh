#!/usr/bin/env bash
# Times this checkout's tool beside the tool of an earlier commit, in the
# same run: warm, 10,000 hard-linked inputs with reports and an index, at
# -j 1 and at the default -j, and an update of 100,000 of which none
# changed; cold, bench/cold.sh's 1,000 files with the page cache emptied
# before every run, a full run and an update, and an index-only run over
# 1,000 files whose tags hold 300 KB of cover art before their text. Peak memory of the warm runs
# with /usr/bin/time. Usage: bench/before.sh COMMIT [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:?usage: bench/before.sh COMMIT [RUNS]}
runs=${2:-5}
work=build/before
bench/setup_peers.sh
cmake --workflow --preset release >/dev/null
tool=build/release/tolvanex

# The earlier tool, built once in a worktree of its own.
old=$work/tree
if [ "$(git -C "$old" rev-parse HEAD 2>/dev/null)" != "$(git rev-parse "$commit^{commit}")" ]; then
  git worktree remove --force "$old" 2>/dev/null || rm -rf "$old"
  git worktree add --detach "$old" "$commit" >/dev/null
fi
(cd "$old" && cmake --workflow --preset release >/dev/null)
before=$old/build/release/tolvanex

# shellcheck source=bench/libraries.sh
. bench/libraries.sh
warm=build/update/library-10000
large=build/update/library-100000
cold=build/cold/library
tagged=build/cold/tagged
link_library "$warm" 10000
link_library "$large" 100000
cold_library "$cold" 1000
cold_tagged_library "$tagged" 1000
# The indexes the updates start from: each tool's own, so that neither
# reads the other's as of another format.
"$tool" -q --index "$work/large.jsonl" "$large" 2>/dev/null
"$tool" -q --index "$work/cold-update.jsonl" "$cold" 2>/dev/null
"$before" -q --index "$work/large-before.jsonl" "$large" 2>/dev/null
"$before" -q --index "$work/cold-update-before.jsonl" "$cold" 2>/dev/null
cat build/peers/corpus/*.mp3 >/dev/null
cores=$(nproc)
drop="$(drop_caches_command "$cold"); $tool --version >/dev/null; $before --version >/dev/null"
drop_tagged="$(drop_caches_command "$tagged"); $tool --version >/dev/null; $before --version >/dev/null"
echo "before: $commit; $cores hardware threads"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/warm.json" --style basic \
  --prepare "rm -rf $work/reports" \
  -n "before, -j 1" "$before -j 1 -q --index $work/i.jsonl -o $work/reports $warm" \
  -n "now, -j 1" "$tool -j 1 -q --index $work/i.jsonl -o $work/reports $warm" \
  -n "before, -j $cores" "$before -j $cores -q --index $work/i.jsonl -o $work/reports $warm" \
  -n "now, -j $cores" "$tool -q --index $work/i.jsonl -o $work/reports $warm" \
  -n "update, 100,000: before" "$before -q --update --index $work/large-before.jsonl $large" \
  -n "update, 100,000: now" "$tool -q --update --index $work/large.jsonl $large"
hyperfine --runs "$runs" --export-json "$work/cold.json" --style basic \
  --prepare "rm -rf $work/reports; $drop" \
  -n "cold: before, -j $cores" "$before -j $cores -q --index $work/c.jsonl -o $work/reports $cold" \
  -n "cold: now, -j $cores" "$tool -q --index $work/c.jsonl -o $work/reports $cold" \
  -n "cold update: before" "$before -q --update --index $work/cold-update-before.jsonl $cold" \
  -n "cold update: now" "$tool -q --update --index $work/cold-update.jsonl $cold"
hyperfine --runs "$runs" --export-json "$work/tagged.json" --style basic --prepare "$drop_tagged" \
  -n "cold, cover art first: before" "$before -j $cores -q --index $work/t.jsonl $tagged" \
  -n "cold, cover art first: now" "$tool -q --index $work/t.jsonl $tagged"
peak() {  # command...: its peak resident memory in MB
  rm -rf "$work/reports"
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1 | awk '{ printf "%.1f", $1 / 1024 }'
}
peak_before=$(peak "$before" -j "$cores" -q --index "$work/i.jsonl" -o "$work/reports" "$warm")
peak_now=$(peak "$tool" -q --index "$work/i.jsonl" -o "$work/reports" "$warm")

python3 - "$work" "$cores" "$peak_before" "$peak_now" <<'PY'
import sys
sys.path.insert(0, "bench")
import results as runs
work, cores, peak_before, peak_now = sys.argv[1:]
results = runs.load(f"{work}/warm.json", f"{work}/cold.json", f"{work}/tagged.json")
runs.print_table(results)
mean = lambda n: results[n]["mean"]
print("\n| run | now / before (means) |")
print("|---|---|")
for label, b, n in (("warm, 10,000, -j 1", "before, -j 1", "now, -j 1"),
                    (f"warm, 10,000, -j {cores}", f"before, -j {cores}", f"now, -j {cores}"),
                    (f"cold, 1,000, -j {cores}", f"cold: before, -j {cores}", f"cold: now, -j {cores}"),
                    (f"cold, 1,000 with cover art first, -j {cores}", "cold, cover art first: before",
                     "cold, cover art first: now"),
                    ("warm update, 100,000 unchanged", "update, 100,000: before", "update, 100,000: now"),
                    ("cold update, 1,000 unchanged", "cold update: before", "cold update: now")):
    print(f"| {label} | {mean(n) / mean(b):.2f} |")
print(f"| peak memory, warm, 10,000, -j {cores} | {peak_now} MB / {peak_before} MB |")
PY
