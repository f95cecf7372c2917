#!/usr/bin/env bash
# Times --full-scan beside its floor: the same files read whole, in the
# same 1 MiB reads with the same advice, on as many threads
# (bench/cold_floor.cpp's "whole"). Warm: bench/before.sh's 10,000
# hard-linked inputs, an index-only run; cold: bench/cold.sh's 1,000 files
# with the page cache emptied before every run. The run without the option
# beside them, for what reading every byte costs.
# Usage: bench/full_scan.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
work=build/full-scan
mkdir -p "$work"

# shellcheck source=bench/libraries.sh
. bench/libraries.sh
build_tool_and_floor
warm=build/update/library-10000
cold=build/cold/library
link_library "$warm" 10000
cold_library "$cold" 1000
cores=$(nproc)
drop="$(drop_caches_command "$cold")"
echo "full scan: $cores hardware threads; -j $cores"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/warm.json" --style basic \
  -n "warm: floor, whole files" "$floor $cores $warm whole" \
  -n "warm: --full-scan" "$tool -q --full-scan --index $work/i.jsonl $warm" \
  -n "warm: headers only" "$tool -q --index $work/i.jsonl $warm"
hyperfine --runs "$runs" --export-json "$work/cold.json" --style basic --prepare "$drop" \
  -n "cold: floor, whole files" "$floor $cores $cold whole" \
  -n "cold: --full-scan" "$tool -q --full-scan --index $work/c.jsonl $cold" \
  -n "cold: headers only" "$tool -q --index $work/c.jsonl $cold"

python3 - "$work/warm.json" "$work/cold.json" <<'PY'
import json, statistics, sys
print("| command | mean (s) | median (s) | best (s) |")
print("|---|---|---|---|")
medians = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times = r["times"]
        medians[r["command"]] = statistics.median(times)
        print(f"| {r['command']} | {statistics.mean(times):.3f} ± {statistics.stdev(times):.3f} "
              f"| {statistics.median(times):.3f} | {min(times):.3f} |")
print()
print("| run | --full-scan / floor (medians) | target |")
print("|---|---|---|")
for kind, target in (("warm", 1.3), ("cold", 1.2)):
    ratio = medians[f"{kind}: --full-scan"] / medians[f"{kind}: floor, whole files"]
    print(f"| {kind} | {ratio:.2f} | {target} |")
PY
