#!/usr/bin/env bash
# bench/stream_damage.sh [--full-scan]: damaged files made from the benchmark corpus
# (bench/corpus.sh, 200 lame files), and how our stream figures take them:
#   joined     100 pairs of corpus files one after the other (cat a b), CBR and
#              VBR mixed; the reference length is the sum of the two decoded
#              alone; the word expected is "concatenated".
#   truncated  each corpus file cut at 20 to 80 % of its size (head -c); the
#              reference is the cut file decoded; "truncated" is expected when
#              the whole file has a Xing, Info or VBRI header.
#   junk-led   100 files: a small ID3v2.3 tag, 500 to 30000 random non-zero
#              bytes, then a corpus file's stream without its own ID3v2 tag;
#              the reference is the corpus file decoded; "leadingJunk".
#   random     100 files of 10 KB to 300 KB of random bytes; "noStream" and no
#              first frame.
#   whole      the corpus files as they are: no word.
#   headerless each corpus file without its Xing or Info frame: no word.
# With --full-scan, the figures are those of a full scan of every frame.
# The files go to build/peers/damage, made anew each run from a fixed seed.
# A reference length is the number of samples ffmpeg decodes over the sample
# rate. Prints a Markdown table (per kind: the files flagged with the word
# expected, the exact durations and how many of them are within one frame of
# the reference, the error of the others), lists the files missed and any
# exact duration more than a frame out; each file's figures go to
# build/peers/stream_damage.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
work=build/peers
corpus=$work/corpus
damage=$work/damage

# ffmpeg and ffprobe for the references, lame for a corpus not made yet.
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null ||
   { [ ! -f "$corpus/.done" ] && ! command -v lame >/dev/null; }; then
  bench/setup_peers.sh
fi
cmake --preset dev >/dev/null
cmake --build build/dev --target tolvanex_stream_probe >/dev/null
bench/corpus.sh "$corpus"
rm -rf "$damage"
mkdir -p "$damage"

python3 - "$work" build/dev/tests/tolvanex_stream_probe "$@" <<'PY'
import concurrent.futures, glob, json, os, random, statistics, subprocess, sys

work, probe = sys.argv[1:3]
scan = sys.argv[3:4] == ["--full-scan"]
damage = f"{work}/damage"
corpus = sorted(glob.glob(f"{work}/corpus/*.mp3"))
rng = random.Random(20250611)
threads = os.cpu_count() or 2

EXPECTED = {"joined": "concatenated", "truncated": "truncated",
            "junk-led": "leadingJunk", "random": "noStream", "whole": None, "headerless": None}

def stream(path, full=False):
    """The probe's figures for path, of a full scan with `full`."""
    args = [probe, "--full-scan", path] if full else [probe, path]
    return json.loads(subprocess.run(args, check=True, capture_output=True).stdout)

def decoded(path):
    """Seconds ffmpeg decodes from path (samples over the sample rate), None
    when it finds no audio there."""
    pcm = subprocess.run(["ffmpeg", "-v", "quiet", "-i", path, "-f", "s16le", "-ac", "1", "-"],
                         capture_output=True)
    rate = subprocess.run(["ffprobe", "-v", "quiet", "-select_streams", "a:0", "-show_entries",
                           "stream=sample_rate", "-of", "default=nw=1:nk=1", path],
                          capture_output=True, text=True)
    if pcm.returncode != 0 or not pcm.stdout or rate.returncode != 0:
        return None
    try:
        return len(pcm.stdout) / 2 / int(rate.stdout.split()[0])
    except (IndexError, ValueError):
        return None

def frame_seconds(s):
    """One frame of the probe's first frame, in seconds (None without one)."""
    if not s["firstFrame"] or not s["sampleRate"]:
        return None
    samples = {1: 384, 2: 1152}.get(s["layer"], 1152 if s["version"] == "1" else 576)
    return samples / s["sampleRate"]

# The corpus files: their figures and decoded lengths.
with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
    originals = dict(zip(corpus, pool.map(lambda p: (stream(p), decoded(p)), corpus)))

def read(path):
    with open(path, "rb") as f:
        return f.read()

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

def id3v23(title):
    """An ID3v2.3 tag with a title and an artist frame (sizes plain 32-bit
    big-endian in v2.3) and 64 bytes of padding."""
    frames = b""
    for key, text in (("TIT2", title), ("TPE1", "Damage")):
        body = b"\x00" + text.encode("latin-1")
        frames += key.encode() + len(body).to_bytes(4, "big") + b"\x00\x00" + body
    frames += bytes(64)
    return b"ID3\x03\x00\x00" + syncsafe(len(frames)) + frames

def without_id3v2(data):
    """data after its leading ID3v2 tag (the syncsafe size at bytes 6..9 plus
    the 10-byte header), all of data without one."""
    if data[:3] != b"ID3":
        return data
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    return data[10 + size:]

# The damaged files, each a dict: name, kind, what it was made from, and its
# reference length (None: decode the file itself).
made = []

def write(name, kind, sources, data, reference):
    with open(f"{damage}/{name}", "wb") as f:
        f.write(data)
    made.append({"name": name, "kind": kind, "from": sources, "bytes": len(data),
                 "reference": reference})

def base(path):
    return os.path.basename(path)

# joined: 25 pairs each of CBR+CBR, CBR+VBR, VBR+CBR and VBR+VBR (the modes
# from the probe's figures of the whole files).
by_mode = {"CBR": [p for p in corpus if originals[p][0]["bitrateMode"] == "CBR"]}
by_mode["VBR"] = [p for p in corpus if originals[p][0]["bitrateMode"] != "CBR"]
orders = [("CBR", "CBR"), ("CBR", "VBR"), ("VBR", "CBR"), ("VBR", "VBR")]
for i in range(100):
    first, second = orders[i % 4]
    a = rng.choice(by_mode[first])
    b = rng.choice([p for p in by_mode[second] if p != a])
    parts = [originals[a][1], originals[b][1]]
    write(f"joined-{i:03d}.mp3", "joined", f"{base(a)}+{base(b)}", read(a) + read(b),
          None if None in parts else sum(parts))

# truncated: every corpus file, its first 20 to 80 % of bytes.
for path in corpus:
    data = read(path)
    cut = int(len(data) * rng.uniform(0.2, 0.8))
    write(f"truncated-{base(path)[:-4]}.mp3", "truncated", base(path), data[:cut], None)

# junk-led: 100 corpus files picked at random.
for i, path in enumerate(sorted(rng.sample(corpus, 100))):
    junk = bytes(rng.randrange(1, 256) for _ in range(rng.randint(500, 30000)))
    data = id3v23(f"Junk-led {i}") + junk + without_id3v2(read(path))
    write(f"junk-led-{i:03d}.mp3", "junk-led", base(path), data, originals[path][1])

# random: 100 files of random bytes.
for i in range(100):
    write(f"random-{i:03d}.mp3", "random", "", rng.randbytes(rng.randint(10 * 1024, 300 * 1024)),
          None)

# whole: the corpus files as they are; headerless: each without its Xing or
# Info frame (ffmpeg then keeps the encoder's delay and padding in).
for path in corpus:
    write(f"whole-{base(path)}", "whole", base(path), read(path), originals[path][1])
for path in corpus:
    s, data = originals[path][0], read(path)
    if s["vbrHeader"] in ("Xing", "Info"):
        at, length = s["firstFrameOffset"], s["firstFrameLength"]
        write(f"headerless-{base(path)}", "headerless", base(path),
              data[:at] + data[at + length:], None)

def figures(m):
    path = f"{damage}/{m['name']}"
    s = stream(path, scan)
    reference = decoded(path) if m["reference"] is None and m["kind"] in (
        "truncated", "random", "headerless") else m["reference"]
    words = s["streamProblems"]
    word = EXPECTED[m["kind"]]
    # A truncated file is expected to be flagged only when the whole file
    # has a header that counts its frames or bytes.
    whole = originals[f"{work}/corpus/{m['from']}"][0]["vbrHeader"] \
        if m["kind"] == "truncated" else None
    expected = word is not None and (m["kind"] != "truncated" or whole is not None)
    flagged = word in words and (m["kind"] != "random" or not s["firstFrame"]) if word \
        else not words
    duration = s["streamDurationSeconds"]
    frame = frame_seconds(s)
    error = None if duration is None or not reference else duration - reference
    return dict(m, s=s, reference=reference, words=words, whole=whole, expected=expected,
                flagged=flagged, duration=duration, exact=s["durationExact"],
                frame=frame, error=error,
                within=error is not None and frame is not None and abs(error) <= frame + 1e-9,
                percent=None if error is None else abs(error) / reference * 100)

with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
    rows = list(pool.map(figures, made))

def text(value, digits=6):
    if value is None:
        return "-"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return f"{value:.{digits}f}"
    return str(value)

with open(f"{work}/stream_damage.tsv", "w") as tsv:
    tsv.write("\t".join(["file", "kind", "from", "bytes", "firstFrame", "version", "layer",
                         "sampleRate", "vbrHeader", "wholeFileHeader", "parts",
                         "streamDurationSeconds", "durationExact", "streamProblems",
                         "reference", "error %", "expected word", "flagged",
                         "within one frame"]) + "\n")
    for r in rows:
        s = r["s"]
        tsv.write("\t".join(text(v) for v in [
            r["name"], r["kind"], r["from"] or None, r["bytes"], s["firstFrame"], s["version"],
            s["layer"], s["sampleRate"], s["vbrHeader"], r["whole"], s["parts"], r["duration"],
            r["exact"], ",".join(r["words"]) or None, r["reference"], r["percent"],
            EXPECTED[r["kind"]] if r["expected"] else None, r["flagged"], r["within"]]) + "\n")

def describe(r):
    """One file's figures for the lists below the table."""
    return (f"{r['name']} ({r['kind']}{', from ' + r['from'] if r['from'] else ''}): "
            f"duration {text(r['duration'])}, exact {text(r['exact'])}, "
            f"words [{', '.join(r['words'])}], header {text(r['s']['vbrHeader'])}"
            f"{', whole file ' + text(r['whole']) if r['kind'] == 'truncated' else ''}, "
            f"parts {r['s']['parts']}, reference {text(r['reference'])}")

print(f"\n{len(rows)} files made from {len(corpus)} corpus files, our stream figures "
      f"{'of a full scan ' if scan else ''}beside the reference length (the samples ffmpeg "
      "decodes):\n")
print("| kind | files | flagged | exact | exact within one frame "
      "| estimated: median error % | estimated: largest error % |")
print("|---|---|---|---|---|---|---|")
misses, wrong = [], []
for kind in EXPECTED:
    group = [r for r in rows if r["kind"] == kind]
    expected = [r for r in group if r["expected"]]
    exact = [r for r in group if r["exact"]]
    estimated = [r["percent"] for r in group if not r["exact"] and r["percent"] is not None]
    misses += [r for r in expected if not r["flagged"]]
    wrong += [r for r in exact if not r["within"]]
    median = f"{statistics.median(estimated):.3f}" if estimated else "-"
    largest = f"{max(estimated):.3f}" if estimated else "-"
    flagged = (f"{sum(r['flagged'] for r in expected)}/{len(expected)} ({EXPECTED[kind]})"
               if EXPECTED[kind] else f"{sum(r['flagged'] for r in group)}/{len(group)} with none")
    print(f"| {kind} | {len(group)} | {flagged} | {len(exact)} | "
          f"{sum(r['within'] for r in exact)}/{len(exact)} | {median} | {largest} |")

print(f"\nNot flagged with the word expected: {len(misses) or 'none'}")
for r in misses:
    print(f"- {describe(r)}")
print(f"\nExact but not within one frame of the reference: {len(wrong) or 'none'}")
for r in wrong:
    print(f"- {describe(r)}")
PY
