#!/usr/bin/env bash
# Times the batch form over a music library: the 200-file corpus repeated
# through hard links into a tree of folders (10,000 files by default), with
# the page cache warm and the reports on the same file system, beside other
# analysers each in one process. Usage: bench/batch.sh [FILES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
runs=${2:-5}
work=build/batch
library=$work/library
reports=$work/reports

bench/setup_peers.sh
cmake --workflow --preset release >/dev/null
tool=build/release/tolvanex

# 100 files a folder, in folders of ten.
# shellcheck source=bench/libraries.sh
. bench/libraries.sh
link_library "$library" "$count"
find "$library" -name '*.mp3' | sort >"$work/all.list"
head -n 500 "$work/all.list" >"$work/sample.list"
cat build/peers/corpus/*.mp3 >/dev/null  # the page cache holds every file (hard links share it)
cores=$(nproc)
echo "library: $count files in $library; $cores hardware threads"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/batch.json" --style basic \
  --prepare "rm -rf $reports" \
  -n "tolvanex -j 1" "$tool -j 1 --quiet -o $reports $library" \
  -n "tolvanex -j $cores" "$tool --quiet -o $reports $library" \
  -n "tolvanex -j $cores --index" "$tool --quiet --index $work/index.jsonl -o $reports $library" \
  -n "tolvanex -j $cores --index --overview" "$tool --quiet --index $work/index.jsonl --overview $work/overview.html -o $reports $library" \
  -n "mp3info, one process" "mp3info -r a -p '%S %r %t %a %l %y\n' \$(cat $work/all.list) >/dev/null 2>&1 || true" \
  -n "mediainfo, the folder" "mediainfo --Inform='General;%Duration% %OverallBitRate% %Title%\n' $library >/dev/null" \
  -n "mutagen-inspect, one process" "mutagen-inspect \$(cat $work/all.list) >/dev/null" \
  -n "ffprobe, 500 files" "for f in \$(cat $work/sample.list); do ffprobe -v error -show_entries format=duration,bit_rate:format_tags \"\$f\" >/dev/null; done"

python3 - "$work/batch.json" "$count" "$cores" "$work" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count, cores = int(sys.argv[2]), int(sys.argv[3])
per_file = {}
print(f"\n{count} files (ffprobe on 500, scaled), mean of the runs:\n")
print("| command | time (s) | per file (µs) |")
print("|---|---|---|")
for r in results:
    n = 500 if r["command"].startswith("ffprobe") else count
    per_file[r["command"]] = r["mean"] / n * 1e6
    # One run has no deviation.
    print(f"| {r['command']} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | {per_file[r['command']]:.1f} |")
one, many = per_file["tolvanex -j 1"], per_file[f"tolvanex -j {cores}"]
mp3info, ffprobe = per_file["mp3info, one process"], per_file["ffprobe, 500 files"]
print("\n| target | measured |")
print("|---|---|")
print(f"| -j 1 within 1.5x of mp3info's one process | {one / mp3info:.2f}x |")
print(f"| default -j at least 3x faster than mp3info | {mp3info / many:.1f}x |")
print(f"| default -j at least 4x faster than -j 1 (8 or more cores; {cores} here) | {one / many:.1f}x |")
print(f"| at least 1000x faster than ffprobe per file | {ffprobe / many:.0f}x (default -j), {ffprobe / one:.0f}x (-j 1) |")
indexed = per_file[f"tolvanex -j {cores} --index"]
medians = {r["command"]: r["median"] for r in results}
print(f"| --index (JSON Lines) within 1.1x of the same run without | {indexed / many:.2f}x (means), "
      f"{medians[f'tolvanex -j {cores} --index'] / medians[f'tolvanex -j {cores}']:.2f}x (medians) |")
drawn = per_file[f"tolvanex -j {cores} --index --overview"]
import os
page = os.path.getsize(f"{sys.argv[4]}/overview.html")
print(f"| --index --overview at most 1.25x --index alone | {drawn / indexed:.2f}x (means), "
      f"{medians[f'tolvanex -j {cores} --index --overview'] / medians[f'tolvanex -j {cores} --index']:.2f}x (medians) |")
print(f"| the page of {count} inputs under 5 MB | {page / 1e6:.2f} MB |")
PY
