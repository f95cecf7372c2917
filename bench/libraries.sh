# Libraries the batch benchmarks run over, sourced by them:
#   link_library DIR COUNT     COUNT hard links to the benchmark corpus (no
#                              disk of their own), 100 a folder in folders of
#                              ten, made once
#   album_library DIR COUNT    COUNT hard links to the benchmark corpus as a
#                              library of albums is laid out: ten albums an
#                              artist, twelve tracks an album, names as
#                              taggers write them, made once
#   cold_library DIR COUNT     COUNT copies of one four-minute 128 kbps lame
#                              encode (3.8 MB each) in one folder, made once
#   cold_tagged_library DIR COUNT
#                              COUNT copies of a 30-second encode behind an
#                              ID3v2.3 tag of 300 KB of cover art and then its
#                              text frames, as taggers that put the picture
#                              first write it, in one folder, made once
#   drop_caches                the page cache emptied (as root), or each file
#                              of the cold library evicted
#   build_tool_and_floor       the peers set up, the release tool and the
#                              cold floor built, as $tool and $floor
build_tool_and_floor() {
  bench/setup_peers.sh
  cmake --workflow --preset release >/dev/null
  cmake --preset bench >/dev/null
  cmake --build build/bench --target tolvanex_cold_floor >/dev/null
  tool=build/release/tolvanex
  floor=build/bench/bench/tolvanex_cold_floor
}

link_library() {  # DIR COUNT [albums]
  local library=$1 count=$2 layout=${3:-folders}
  [ "$(cat "$library/.count" 2>/dev/null)" = "$count" ] && return
  bench/corpus.sh build/peers/corpus
  rm -rf "$library"
  python3 - "$library" "$count" build/peers/corpus "$layout" <<'PY'
import os, sys
library, count, corpus, layout = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".mp3"))
# 100 a folder in folders of ten, or twelve tracks an album, ten albums an artist.
per = 12 if layout == "albums" else 100
for i in range(count):
    if layout == "albums":
        folder = f"{library}/Artist {i // 120:04d}/Album {i // 12 % 10}"
        name = f"{i % 12 + 1:02d} Track {i:06d}.mp3"
    else:
        folder = f"{library}/{i // 1000:04d}/{i // 100 % 10}"
        name = f"{i:07d}.mp3"
    if i % per == 0:
        os.makedirs(folder, exist_ok=True)
    os.link(files[i % len(files)], f"{folder}/{name}")
with open(f"{library}/.count", "w") as f:
    f.write(f"{count}\n")
PY
}

album_library() { link_library "$1" "$2" albums; }

cold_library() {
  local library=$1 count=$2
  [ "$(cat "$library/.count" 2>/dev/null)" = "$count" ] && return
  rm -rf "$library"
  mkdir -p "$library"
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=240" \
    -f lavfi -i "anoisesrc=amplitude=0.05:duration=240" -filter_complex amix=inputs=2 \
    -ac 2 -ar 44100 "$library/../four.wav"
  lame --quiet -b 128 "$library/../four.wav" "$library/../four.mp3"
  rm "$library/../four.wav"
  # Copies, not links: each file has pages of its own to drop and to read.
  local i
  for ((i = 0; i < count; ++i)); do cp "$library/../four.mp3" "$library/$(printf '%05d' "$i").mp3"; done
  echo "$count" >"$library/.count"
}

cold_tagged_library() {
  local library=$1 count=$2
  [ "$(cat "$library/.count" 2>/dev/null)" = "$count" ] && return
  rm -rf "$library"
  mkdir -p "$library"
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=30" -ac 2 -ar 44100 \
    "$library/../thirty.wav"
  lame --quiet -b 128 "$library/../thirty.wav" "$library/../thirty.mp3"
  rm "$library/../thirty.wav"
  python3 - "$library/../thirty.mp3" "$library/../tagged.mp3" <<'PY'
import struct, sys
def frame(fid, body):
    return fid.encode() + struct.pack(">IH", len(body), 0) + body
def text(value):
    return b"\x01\xff\xfe" + value.encode("utf-16-le")
picture = b"\x00image/jpeg\x00\x03\x00" + bytes(range(256)) * 1200
frames = (frame("APIC", picture) + frame("TIT2", text("A Song With A Name"))
          + frame("TPE1", text("The Artist")) + frame("TALB", text("The Album"))
          + frame("TPE2", text("The Artist")) + frame("TRCK", text("3/12"))
          + frame("TCON", text("Rock")) + frame("TYER", text("2019")) + bytes(1024))
n = len(frames)
size = bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
with open(sys.argv[1], "rb") as f, open(sys.argv[2], "wb") as out:
    out.write(b"ID3\x03\x00\x00" + size + frames + f.read())
PY
  local i
  for ((i = 0; i < count; ++i)); do cp "$library/../tagged.mp3" "$library/$(printf '%05d' "$i").mp3"; done
  echo "$count" >"$library/.count"
}

# The command that empties the page cache of the library in $1: the kernel's
# as root; otherwise each file written out and evicted with
# POSIX_FADV_DONTNEED, which leaves the folder itself cached.
drop_caches_command() {
  if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
    echo "sync; echo 3 > /proc/sys/vm/drop_caches"
  else
    echo "python3 -c 'import os,sys
for f in sys.argv[1:]:
    d = os.open(f, os.O_RDONLY); os.fsync(d); os.posix_fadvise(d, 0, 0, os.POSIX_FADV_DONTNEED); os.close(d)' $1/*.mp3"
  fi
}
