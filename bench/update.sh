#!/usr/bin/env bash
# What an update costs beside a full run, by medians of RUNS runs (at least
# 10), the index beside the library on the same file system and no page:
#   warm, 100,000 hard-linked inputs: an update of nothing changed beside
#     the full index-only run, at the default -j and on 2 cores (-j 2);
#     the same at the default -j over the same number laid out as albums
#     (8,334 albums of 12 tracks, ten to an artist's folder);
#     an update after 1,000 of them changed beside the unchanged update
#     plus the floor of writing the index (its bytes copied, flushed and
#     renamed over the last copy);
#   cold, bench/cold.sh's 1,000 files with the page cache emptied before
#     every run: an update of nothing changed beside the full index-only
#     run, at the default -j and on 2 cores, and the floors of the tool's
#     reads and of a stat of each file;
#   warm, 10,000 inputs: index only beside the same run with reports;
#   the peak memory of the unchanged update at 100,000 and 1,000,000
#     inputs (the median of 3 runs), beside the tool of COMMIT when one is
#     given.
# Usage: bench/update.sh [RUNS] [COMMIT]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
commit=${2:-}
work=build/update
# shellcheck source=bench/libraries.sh
. bench/libraries.sh
build_tool_and_floor
small=$work/library-10000
large=$work/library-100000
albums=$work/library-albums
huge=build/memory/library-1000000
cold=build/cold/library
link_library "$small" 10000
link_library "$large" 100000
album_library "$albums" 100000
cold_library "$cold" 1000
cat build/peers/corpus/*.mp3 >/dev/null
cores=$(nproc)
two="taskset -c 0,1"
echo "libraries: 10,000 and 100,000 hard links, 1,000 cold files; $cores hardware threads"

# The indexes the updates start from, made once; in the changed one, 1,000
# records spread over the library tell another size, so that their inputs
# are analysed again and the index is written.
"$tool" -q --index "$work/large.jsonl" "$large" 2>/dev/null
"$tool" -q --index "$work/albums.jsonl" "$albums" 2>/dev/null
"$tool" -q --index "$work/cold.jsonl" "$cold" 2>/dev/null
python3 - "$work/large.jsonl" "$work/changed.jsonl" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
for k in range(0, 100000, 100):
    lines[k] = lines[k].replace(b',"fileSize":', b',"fileSize":1', 1)
open(sys.argv[2], "wb").write(b"\n".join(lines))
PY
# The library's pages dropped, the programs' own read again: a user's tool is
# in the cache when the library is not.
drop="$(drop_caches_command "$cold"); $tool --version >/dev/null; $floor 1 $work/empty >/dev/null 2>&1 || true"
mkdir -p "$work/empty"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/warm.json" --style basic \
  -n "full index only, 100,000" "$tool -q --index $work/full.jsonl $large" \
  -n "update, 100,000 unchanged" "$tool -q --update --index $work/large.jsonl $large" \
  -n "full index only, 100,000, 2 cores" "$two $tool -j 2 -q --index $work/full.jsonl $large" \
  -n "update, 100,000 unchanged, 2 cores" "$two $tool -j 2 -q --update --index $work/large.jsonl $large" \
  -n "full index only, 100,000 as albums" "$tool -q --index $work/albums-full.jsonl $albums" \
  -n "update, 100,000 as albums unchanged" "$tool -q --update --index $work/albums.jsonl $albums"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/changed.json" --style basic \
  --prepare "cp $work/changed.jsonl $work/work.jsonl" \
  -n "update, 1,000 of 100,000 changed" "$tool -q --update --index $work/work.jsonl $large" \
  -n "write floor, 100,000" "dd if=$work/large.jsonl of=$work/floor.tmp bs=1M conv=fsync status=none && mv $work/floor.tmp $work/floor.jsonl"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/reports.json" --style basic \
  --prepare "rm -rf $work/reports" \
  -n "reports, 10,000" "$tool -q --index $work/i.jsonl -o $work/reports $small" \
  -n "index only, 10,000" "$tool -q --index $work/i.jsonl $small"
# The floors: the reads a full run makes, and the stat of each input an
# update makes, on as many threads as the tool runs calls. Each run is
# started with no shell: with the caches dropped, a shell's start takes 2
# to 3 ms more than the warm start hyperfine takes off (/bin/true: 5.1
# against 2.8 ms), which every run here would count as its own.
printf '%s\n' "$drop" >"$work/drop.sh"
hyperfine -N --runs "$runs" --export-json "$work/cold.json" --style basic \
  --prepare "bash $work/drop.sh" \
  -n "cold: full index only" "$tool -q --index $work/cold-full.jsonl $cold" \
  -n "cold: update, unchanged" "$tool -q --update --index $work/cold.jsonl $cold" \
  -n "cold: floor, $cores threads" "$floor $cores $cold" \
  -n "cold: stat floor, $cores threads" "$floor $cores $cold stat" \
  -n "cold: full index only, 2 cores" "$two $tool -j 2 -q --index $work/cold-full.jsonl $cold" \
  -n "cold: update, unchanged, 2 cores" "$two $tool -j 2 -q --update --index $work/cold.jsonl $cold" \
  -n "cold: stat floor, 2 threads, 2 cores" "$two $floor 2 $cold stat"

# Peak memory of the unchanged update, each tool from an index of its own.
peak() {  # tool, index, library: the update's peak resident set in KB, the median of 3 runs
  local k
  for k in 1 2 3; do
    /usr/bin/time -f %M -o "$work/peak" "$1" -q --update --index "$2" "$3" >/dev/null 2>&1
    cat "$work/peak"
  done | sort -n | sed -n 2p
}
tools=("$tool")
if [ -n "$commit" ]; then
  old=$work/tree
  if [ "$(git -C "$old" rev-parse HEAD 2>/dev/null)" != "$(git rev-parse "$commit^{commit}")" ]; then
    git worktree remove --force "$old" 2>/dev/null || rm -rf "$old"
    git worktree add --detach "$old" "$commit" >/dev/null
  fi
  (cd "$old" && cmake --workflow --preset release >/dev/null)
  tools+=("$old/build/release/tolvanex")
fi
link_library "$huge" 1000000
: >"$work/memory.txt"
for k in "${!tools[@]}"; do
  for library in "$large" "$huge"; do
    index="$work/memory-$k-$(basename "$library").jsonl"
    "${tools[$k]}" -q --index "$index" "$library" 2>/dev/null
    echo "$k $(basename "$library") $(peak "${tools[$k]}" "$index" "$library")" >>"$work/memory.txt"
  done
done

python3 - "$work" "$cores" "$commit" <<'PY'
import sys
sys.path.insert(0, "bench")
import results as runs
work, cores, commit = sys.argv[1], sys.argv[2], sys.argv[3]
results = runs.load(*(f"{work}/{n}.json" for n in ("warm", "changed", "reports", "cold")))
runs.print_table(results)
median = lambda n: results[n]["median"]
ratio = lambda a, b: median(a) / median(b)
print("\n| target | measured (medians) |")
print("|---|---|")
print(f"| warm, 100,000 unchanged: at least 4x faster than the full index-only run, -j {cores} | "
      f"{ratio('full index only, 100,000', 'update, 100,000 unchanged'):.2f}x |")
print(f"| the same on 2 cores (-j 2): at least 3x | "
      f"{ratio('full index only, 100,000, 2 cores', 'update, 100,000 unchanged, 2 cores'):.2f}x |")
print(f"| the same laid out as albums, -j {cores} | "
      f"{ratio('full index only, 100,000 as albums', 'update, 100,000 as albums unchanged'):.2f}x |")
unchanged_and_write = median("update, 100,000 unchanged") + median("write floor, 100,000")
print(f"| 1,000 of 100,000 changed: within 1.3x of the unchanged update plus the write floor | "
      f"{median('update, 1,000 of 100,000 changed') / unchanged_and_write:.2f}x "
      f"({median('update, 1,000 of 100,000 changed'):.3f} s against "
      f"{median('update, 100,000 unchanged'):.3f} + {median('write floor, 100,000'):.3f} s) |")
print(f"| cold, 1,000 unchanged: at least 5x faster than the full cold run, -j {cores} | "
      f"{ratio('cold: full index only', 'cold: update, unchanged'):.2f}x |")
print(f"| the same on 2 cores (-j 2): at least 4x | "
      f"{ratio('cold: full index only, 2 cores', 'cold: update, unchanged, 2 cores'):.2f}x |")
print(f"| cold, 1,000: the unchanged update beside its floor (a stat of each file) | "
      f"{ratio('cold: update, unchanged', f'cold: stat floor, {cores} threads'):.2f}x (-j {cores}), "
      f"{ratio('cold: update, unchanged, 2 cores', 'cold: stat floor, 2 threads, 2 cores'):.2f}x "
      f"(2 cores) |")
print(f"| warm, 10,000: index only beside the same run with reports | "
      f"{ratio('reports, 10,000', 'index only, 10,000'):.2f}x faster |")
peaks = {}
for line in open(f"{work}/memory.txt"):
    k, library, kb = line.split()
    peaks[(int(k), library)] = int(kb) / 1024
for library in ("library-100000", "library-1000000"):
    row = f"| peak memory of the unchanged update, {library[8:]} inputs | {peaks[(0, library)]:.1f} MB"
    if (1, library) in peaks:
        row += (f" against {peaks[(1, library)]:.1f} MB at {commit[:7]}: "
                f"{peaks[(0, library)] / peaks[(1, library)]:.2f}x (within 1.10x)")
    print(row + " |")
PY
