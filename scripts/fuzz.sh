#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 45) of a
# processor's time, seeded from the test fixtures and from real indexes:
# all at once, for as much longer as there are more targets than
# processors to run them on. Fails on any finding; crash inputs are kept
# in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
cmake --workflow --preset fuzz
out=build/fuzz
mkdir -p "$out/findings"
# Real indexes, JSON Lines and CSV, of the update target's own library: its
# seeds whole, and the readers' a line each.
indexes="$out/indexes"
rm -rf "$indexes" && mkdir -p "$indexes"
export TOLVANEX_FUZZ_LIBRARY="$PWD/$out/update-library"
TOLVANEX_FUZZ_SEEDS="$indexes" "$out/fuzz/fuzz_update" -runs=0 >/dev/null 2>&1
seed_lines() {  # seed file, folder: each line of the index (the seed's first byte left off) a seed
  local k=0
  tail -c +2 "$1" | while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >"$2/line-$(basename "$1")-$k"; k=$((k + 1))
  done
}
seed_pairs() {  # seed file, folder: each two lines that follow each other a seed, as an update meets them
  local k=0 last=""
  tail -c +2 "$1" | while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$last" ] && printf '%s\n%s\n' "$last" "$line" >"$2/pair-$(basename "$1")-$k"
    last=$line
    k=$((k + 1))
  done
}
fuzz() {  # target
  local target=$1 max_len dict=()
  local corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  case $target in
    index_json | index_csv | update) ;;
    *) cp examples/*.mp3 tests/data/*.mp3 "$corpus/" ;;
  esac
  case $target in
    analysis) max_len=70000 ;;
    id3v2 | player_tags) max_len=270000 ;;
    frame_header) max_len=4; printf '\xff\xfb\x90\x64' >"$corpus/cbr128"; printf '\xff\xf3\x48\xc4' >"$corpus/mono" ;;
    # A tag, the search for the first frame past it, the frames after it and
    # what may follow them; seeded with Xing/Info frames and LAME tags as
    # lame and ffmpeg write them.
    stream_figures)
      max_len=131072
      dict=(-dict=fuzz/stream_figures.dict)
      if command -v lame >/dev/null && command -v ffmpeg >/dev/null; then
        local seed="$out/seed.wav"
        ffmpeg -v error -y -f lavfi -i sine=duration=0.3 -ac 2 -ar 44100 "$seed"
        lame --quiet -b 128 "$seed" "$corpus/lame-cbr.mp3"
        lame --quiet -V 2 -p "$seed" "$corpus/lame-vbr-crc.mp3"
        lame --quiet --abr 48 --resample 22.05 -m m "$seed" "$corpus/lame-abr-mpeg2.mp3"
        lame --quiet -V 6 --resample 8 "$seed" "$corpus/lame-vbr-mpeg25.mp3"
        ffmpeg -v error -y -i "$seed" -c:a libmp3lame -q:a 4 "$corpus/ffmpeg-vbr.mp3"
      fi ;;
    # The old index's readers, a line at a time, and the update as a whole.
    index_json)
      max_len=8192
      dict=(-dict=fuzz/index.dict)
      seed_lines "$indexes/full-0-0" "$corpus"
      seed_pairs "$indexes/full-0-0" "$corpus" ;;
    index_csv) max_len=8192; dict=(-dict=fuzz/index.dict); seed_lines "$indexes/full-1-0" "$corpus" ;;
    update) max_len=16384; dict=(-dict=fuzz/index.dict); cp "$indexes"/full-* "$corpus/" ;;
  esac
  echo "fuzzing $target for ${wall}s"
  "$out/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$wall" -max_len="$max_len" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
    "$corpus" 2>"$out/$target.log" || { tail -n 60 "$out/$target.log"; exit 1; }
  echo "$target: $(grep -E '^stat::number_of_executed_units' "$out/$target.log" || true)"
}

# Every target at once: with more targets than processors each runs the
# longer, so that each has SECONDS of a processor, and none waits for a
# wave to end with a processor idle.
targets=(analysis id3v2 player_tags frame_header stream_figures index_json index_csv update)
cores=$(nproc)
wall=$seconds
if [ "${#targets[@]}" -gt "$cores" ]; then
  wall=$(((seconds * ${#targets[@]} + cores - 1) / cores))
fi
failed=0
pids=()
for target in "${targets[@]}"; do
  fuzz "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
