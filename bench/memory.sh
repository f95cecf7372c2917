#!/usr/bin/env bash
# Peak memory of the batch form over libraries of hard-linked inputs (10,000,
# 100,000 and 1,000,000 by default; links cost no disk), with --index and
# reports, at the default -j and at -j 1, with /usr/bin/time. What a run
# holds beyond the bytes of its inputs' paths is its peak less an empty
# run's, less those bytes, per input. TOLVANEX_PEER=TOOL times another build
# of the tool beside this one, in the same run.
# Usage: bench/memory.sh [COUNT...]
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000 1000000)
work=build/memory
bench/setup_peers.sh
cmake --workflow --preset release >/dev/null
tools=("build/release/tolvanex")
[ -z "${TOLVANEX_PEER:-}" ] || tools+=("$TOLVANEX_PEER")
mkdir -p "$work/empty"

# 100 files a folder, in folders of ten, as bench/batch.sh lays them out.
# shellcheck source=bench/libraries.sh
. bench/libraries.sh
for count in "${counts[@]}"; do link_library "$work/library-$count" "$count"; done

peak() {  # tool, jobs, library: the run's peak resident set in KB
  rm -rf "$work/out" "$work/index.jsonl"
  /usr/bin/time -f %M -o "$work/peak" "$1" ${2:+-j "$2"} -q -o "$work/out" --index "$work/index.jsonl" "$3" \
    >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  cat "$work/peak"
}
cores=$(nproc)
echo "| tool | -j | inputs | path bytes (MB) | peak RSS (MB) | beyond the paths (MB) | budget: 100 B an input + 20 MB | beyond an empty run and the paths, per input (bytes) |"
echo "|---|---|---|---|---|---|---|---|"
for tool in "${tools[@]}"; do
  for jobs in "" 1; do
    empty=$(peak "$tool" "$jobs" "$work/empty")
    for count in "${counts[@]}"; do
      library=$work/library-$count
      # The paths as the tool holds them: below the folder PATH given.
      bytes=$(find "$library" -name '*.mp3' -printf '%P\n' | awk '{ n += length($0) } END { print n }')
      kb=$(peak "$tool" "$jobs" "$library")
      python3 -c "
kb, empty, bytes, count = $kb, $empty, $bytes, $count
mb = 1 << 20
beyond = kb * 1024 - bytes
print(f'| $tool | ${jobs:-$cores} | {count} | {bytes / mb:.1f} | {kb / 1024:.1f} | {beyond / mb:.1f} | '
      f'{(100 * count + 20 * mb) / mb:.1f} | {(beyond - empty * 1024) / count:.0f} |')"
    done
  done
done
rm -rf "$work/out"
