#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 45), seeded
# from the test fixtures. Fails on any finding; crash inputs are kept in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
cmake --workflow --preset fuzz
out=build/fuzz
mkdir -p "$out/findings"
for target in analysis id3v2 frame_header stream_figures; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  cp examples/*.mp3 tests/data/*.mp3 "$corpus/"
  dict=()
  case $target in
    analysis) max_len=70000 ;;
    id3v2) max_len=270000 ;;
    frame_header) max_len=4; printf '\xff\xfb\x90\x64' >"$corpus/cbr128"; printf '\xff\xf3\x48\xc4' >"$corpus/mono" ;;
    # A tag, the first frame and the frame after it; seeded with Xing/Info
    # frames and LAME tags as lame and ffmpeg write them.
    stream_figures)
      max_len=16384
      dict=(-dict=fuzz/stream_figures.dict)
      if command -v lame >/dev/null && command -v ffmpeg >/dev/null; then
        ffmpeg -v error -y -f lavfi -i sine=duration=0.3 -ac 2 -ar 44100 "$out/seed.wav"
        lame --quiet -b 128 "$out/seed.wav" "$corpus/lame-cbr.mp3"
        lame --quiet -V 2 -p "$out/seed.wav" "$corpus/lame-vbr-crc.mp3"
        lame --quiet --abr 48 --resample 22.05 -m m "$out/seed.wav" "$corpus/lame-abr-mpeg2.mp3"
        lame --quiet -V 6 --resample 8 "$out/seed.wav" "$corpus/lame-vbr-mpeg25.mp3"
        ffmpeg -v error -y -i "$out/seed.wav" -c:a libmp3lame -q:a 4 "$corpus/ffmpeg-vbr.mp3"
      fi ;;
  esac
  echo "fuzzing $target for ${seconds}s"
  "$out/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
    "$corpus" 2>"$out/$target.log" || { tail -n 60 "$out/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$out/$target.log" || true
done
