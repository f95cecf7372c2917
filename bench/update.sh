#!/usr/bin/env bash
# Times index-only runs and updates. Warm: 10,000 hard-linked inputs
# index-only beside the same run with reports, at -j 1 and at the default
# -j; 100,000 inputs, an update of nothing changed beside the full
# index-only run and beside the floor of writing its index (the same bytes
# copied, flushed and renamed over the last copy). Cold: bench/cold.sh's 1,000 distinct files with the page
# cache emptied before every run, the update and the full index-only run
# beside the floor of the tool's reads. Usage: bench/update.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=build/update
# shellcheck source=bench/libraries.sh
. bench/libraries.sh
build_tool_and_floor
small=$work/library-10000
large=$work/library-100000
cold=build/cold/library
link_library "$small" 10000
link_library "$large" 100000
cold_library "$cold" 1000
cat build/peers/corpus/*.mp3 >/dev/null
cores=$(nproc)
echo "libraries: 10,000 and 100,000 hard links, 1,000 cold files; $cores hardware threads"

# The indexes an update starts from, made once.
"$tool" -q --index "$work/large.jsonl" "$large" 2>/dev/null
"$tool" -q --index "$work/cold.jsonl" "$cold" 2>/dev/null
# The library's pages dropped, the programs' own read again: a user's tool is
# in the cache when the library is not.
drop="$(drop_caches_command "$cold"); $tool --version >/dev/null; $floor 1 $work/empty >/dev/null 2>&1 || true"
mkdir -p "$work/empty"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/warm.json" --style basic \
  --prepare "rm -rf $work/reports" \
  -n "reports, -j 1" "$tool -j 1 -q --index $work/i.jsonl -o $work/reports $small" \
  -n "index only, -j 1" "$tool -j 1 -q --index $work/i.jsonl $small" \
  -n "reports, -j $cores" "$tool -q --index $work/i.jsonl -o $work/reports $small" \
  -n "index only, -j $cores" "$tool -q --index $work/i.jsonl $small" \
  -n "full index only, 100,000" "$tool -q --index $work/full.jsonl $large" \
  -n "update, 100,000 unchanged" "$tool -q --update --index $work/large.jsonl $large" \
  -n "write floor, 100,000" "dd if=$work/large.jsonl of=$work/floor.tmp bs=1M conv=fsync status=none && mv $work/floor.tmp $work/floor.jsonl" \
  -n "full index only, 100,000, 2 cores" "taskset -c 0,1 $tool -j 2 -q --index $work/full.jsonl $large" \
  -n "update, 100,000 unchanged, 2 cores" "taskset -c 0,1 $tool -j 2 -q --update --index $work/large.jsonl $large"
# The floors: the reads a full run makes, and the stat of each input an
# update makes, on as many threads as the tool runs calls.
hyperfine --runs "$runs" --export-json "$work/cold.json" --style basic --prepare "$drop" \
  -n "cold: full index only" "$tool -q --index $work/cold-full.jsonl $cold" \
  -n "cold: update, unchanged" "$tool -q --update --index $work/cold.jsonl $cold" \
  -n "cold: floor, $cores threads" "$floor $cores $cold" \
  -n "cold: stat floor, $cores threads" "$floor $cores $cold stat" \
  -n "cold: full index only, 2 cores" "taskset -c 0,1 $tool -q --index $work/cold-full.jsonl $cold" \
  -n "cold: update, unchanged, 2 cores" "taskset -c 0,1 $tool -q --update --index $work/cold.jsonl $cold" \
  -n "cold: floor, 2 threads, 2 cores" "taskset -c 0,1 $floor 2 $cold" \
  -n "cold: stat floor, 2 threads, 2 cores" "taskset -c 0,1 $floor 2 $cold stat"

python3 - "$work" "$cores" <<'PY'
import sys
sys.path.insert(0, "bench")
import results as runs
work, cores = sys.argv[1], sys.argv[2]
results = runs.load(f"{work}/warm.json", f"{work}/cold.json")
runs.print_table(results)
# Warm runs by their medians: a run whose flush meets a busy disk is far off
# the others.
median = lambda n: results[n]["median"]
best = lambda n: min(results[n]["times"])
print("\n| target | measured |")
print("|---|---|")
print(f"| warm, 10,000: index only at least 1.8x faster than with reports, -j 1 | "
      f"{median('reports, -j 1') / median('index only, -j 1'):.2f}x (-j {cores}: "
      f"{median(f'reports, -j {cores}') / median(f'index only, -j {cores}'):.2f}x) |")
print(f"| warm, 100,000: an update of nothing changed at least 2x faster than the full run | "
      f"{median('full index only, 100,000') / median('update, 100,000 unchanged'):.2f}x (-j {cores}), "
      f"{median('full index only, 100,000, 2 cores') / median('update, 100,000 unchanged, 2 cores'):.2f}x "
      f"(2 cores, -j 2) |")
print(f"| warm, 100,000: the update beside its write floor (the index written, flushed and put in place) | "
      f"{median('update, 100,000 unchanged') / median('write floor, 100,000'):.2f}x; the floor is "
      f"{median('write floor, 100,000') / median('update, 100,000 unchanged') * 100:.0f}% of the update |")
print(f"| cold, 1,000: the update at least 5x faster than the full run | "
      f"{best('cold: full index only') / best('cold: update, unchanged'):.2f}x (-j {cores}), "
      f"{best('cold: full index only, 2 cores') / best('cold: update, unchanged, 2 cores'):.2f}x "
      f"(2 cores; best of the runs) |")
print(f"| cold, 1,000: index only within 1.2x of the floor | "
      f"{best('cold: full index only') / best(f'cold: floor, {cores} threads'):.2f}x (-j {cores}), "
      f"{best('cold: full index only, 2 cores') / best('cold: floor, 2 threads, 2 cores'):.2f}x "
      f"(2 cores) |")
print(f"| cold, 1,000: the update beside its own floor (a stat per input) | "
      f"{best('cold: update, unchanged') / best(f'cold: stat floor, {cores} threads'):.2f}x "
      f"(-j {cores}), {best('cold: update, unchanged, 2 cores') / best('cold: stat floor, 2 threads, 2 cores'):.2f}x (2 cores) |")
PY
