#!/usr/bin/env bash
# bench/corpus.sh DIR: makes the benchmarks' corpus of 200 MP3 files in DIR
# with lame and ffmpeg, unless it is there already.
set -euo pipefail
corpus=$1
# The corpus: five lengths of a tone with noise, seven encoder settings,
# every other file tagged (ID3v1 and ID3v2).
if [ ! -f "$corpus/.done" ]; then
  rm -rf "$corpus" "$corpus.wav"; mkdir -p "$corpus" "$corpus.wav"
  for s in 10 20 30 40 50; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$((200 + s * 7)):duration=$s" \
      -f lavfi -i "anoisesrc=amplitude=0.05:duration=$s" -filter_complex amix=inputs=2 \
      -ac 2 -ar 44100 "$corpus.wav/$s.wav"
  done
  settings=("-b 64" "-b 128" "-b 192" "-b 320" "-V 0" "-V 2" "-V 5")
  for i in $(seq 0 199); do
    s=$(( (i % 5 + 1) * 10 ))
    opts=${settings[$((i % 7))]}
    tags=""
    [ $((i % 2)) = 0 ] && tags="--add-id3v2 --tt Title_$i --ta Artist_$((i % 13)) --tl Album_$((i % 7)) --ty $((1990 + i % 30))"
    echo "lame --quiet $opts $tags $corpus.wav/$s.wav $corpus/$(printf '%03d' "$i").mp3"
  done | xargs -P "$(nproc)" -I{} sh -c '{}'
  rm -rf "$corpus.wav"
  touch "$corpus/.done"
fi
