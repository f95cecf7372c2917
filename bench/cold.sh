#!/usr/bin/env bash
# Times the batch form over a library that is on disk, not in the page
# cache: a flat folder of 1,000 four-minute 128 kbps lame encodes (3.8 MB
# each), the cache emptied before every run, beside mp3info in parallel and
# in one process, and beside the floor: a program that makes only the
# tool's reads of each file (bench/cold_floor.cpp). Best of three runs.
# Usage: bench/cold.sh [FILES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
runs=${2:-3}
work=build/cold
library=$work/library
reports=$work/reports

# shellcheck source=bench/libraries.sh
. bench/libraries.sh
build_tool_and_floor
cold_library "$library" "$count"
drop=$(drop_caches_command "$library")
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  echo "cold: the page cache is dropped before each run"
else
  echo "cold: not root, so each file is evicted with POSIX_FADV_DONTNEED after fsync (the folder stays cached)"
fi
cores=$(nproc)
echo "library: $count files in $library; $cores hardware threads; read_ahead_kb $(cat /sys/block/*/queue/read_ahead_kb 2>/dev/null | sort -n | tail -n1)"

hyperfine --runs "$runs" --export-json "$work/cold.json" --style basic \
  --prepare "rm -rf $reports; $drop" \
  -n "tolvanex -j $cores" "$tool --quiet -o $reports $library" \
  -n "tolvanex -j 1" "$tool -j 1 --quiet -o $reports $library" \
  -n "mp3info, $cores at once" "ls $library/*.mp3 | xargs -P $cores -n 50 mp3info -p '%S\n' >/dev/null" \
  -n "mp3info, one process" "ls $library/*.mp3 | xargs mp3info -p '%S\n' >/dev/null" \
  -n "floor, $cores threads" "$floor $cores $library" \
  -n "floor, 1 thread" "$floor 1 $library"

python3 - "$work/cold.json" "$count" "$cores" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count, cores = int(sys.argv[2]), int(sys.argv[3])
best = {r["command"]: min(r["times"]) for r in results}
print(f"\n{count} files, cold, best of {len(results[0]['times'])} runs:\n")
print("| command | time (ms) | per file (µs) |")
print("|---|---|---|")
for r in results:
    print(f"| {r['command']} | {best[r['command']] * 1e3:.1f} | {best[r['command']] / count * 1e6:.1f} |")
many, one = best[f"tolvanex -j {cores}"], best["tolvanex -j 1"]
print("\n| target | measured |")
print("|---|---|")
print(f"| default -j at least 1.7x faster than mp3info {cores} at once | {best[f'mp3info, {cores} at once'] / many:.2f}x |")
print(f"| -j 1 at least 1.8x faster than mp3info in one process | {best['mp3info, one process'] / one:.2f}x |")
print(f"| default -j beside the floor ({cores} threads) | {many / best[f'floor, {cores} threads']:.2f}x the floor |")
print(f"| -j 1 beside the floor (1 thread) | {one / best['floor, 1 thread']:.2f}x the floor |")
PY
