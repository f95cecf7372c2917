#!/usr/bin/env bash
# Installs what the comparison benchmarks run: lame for the corpus, hyperfine,
# and the other analysers (ffprobe, mediainfo, mutagen-inspect, mp3info).
set -euo pipefail
packages=(lame hyperfine ffmpeg mediainfo python3-mutagen mp3info)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
