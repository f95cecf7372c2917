#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 60), seeded
# from the test fixtures. Fails on any finding; crash inputs are kept in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --workflow --preset fuzz
out=build/fuzz
mkdir -p "$out/findings"
for target in analysis id3v2 frame_header; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  cp examples/*.mp3 tests/data/*.mp3 "$corpus/"
  case $target in
    analysis) max_len=70000 ;;
    id3v2) max_len=270000 ;;
    frame_header) max_len=4; printf '\xff\xfb\x90\x64' >"$corpus/cbr128"; printf '\xff\xf3\x48\xc4' >"$corpus/mono" ;;
  esac
  echo "fuzzing $target for ${seconds}s"
  "$out/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
    "$corpus" 2>"$out/$target.log" || { tail -n 60 "$out/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$out/$target.log" || true
done
