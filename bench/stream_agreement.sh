#!/usr/bin/env bash
# bench/stream_agreement.sh: over the benchmark corpus (bench/corpus.sh, 200
# lame files), how often each tool's duration agrees with the exact length:
# ffprobe's, mediainfo's, mutagen's, our streamDurationSeconds and, for
# contrast, the report's sampled duration. The exact length is the number of
# samples ffmpeg decodes (it drops the LAME tag's delay and padding), over
# the sample rate. Prints a Markdown table; each file's figures go to
# build/peers/stream_agreement.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
work=build/peers
corpus=$work/corpus

bench/setup_peers.sh
cmake --workflow --preset release >/dev/null
cmake --preset dev >/dev/null
cmake --build build/dev --target tolvanex_stream_probe >/dev/null
bench/corpus.sh "$corpus"

# Debian's python3 has Debian's mutagen.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" - "$work" build/release/tolvanex build/dev/tests/tolvanex_stream_probe <<'PY'
import concurrent.futures, glob, json, os, re, statistics, subprocess, sys, tempfile
import mutagen.mp3

work, tool, probe = sys.argv[1:4]
files = sorted(glob.glob(f"{work}/corpus/*.mp3"))

def out(args):
    return subprocess.run(args, check=True, capture_output=True).stdout

def figures(path):
    rate = mutagen.mp3.MP3(path).info.sample_rate
    pcm = out(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"])
    exact = len(pcm) / 2 / rate
    ffprobe = float(out(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                         "-of", "default=nw=1:nk=1", path]))
    mediainfo = float(out(["mediainfo", "--Inform=General;%Duration%", path])) / 1000
    mutagen_length = mutagen.mp3.MP3(path).info.length
    stream = json.loads(out([probe, path]))
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.txt")
        subprocess.run([tool, path, report], check=True, capture_output=True)
        text = open(report, errors="replace").read()
    sampled = float(re.search(r"Total Duration: .*\(([0-9.]+) seconds\)", text).group(1))
    return {
        "file": os.path.basename(path), "rate": rate, "exact": exact,
        "mode": stream["bitrateMode"],
        "ffprobe": ffprobe, "mediainfo": mediainfo, "mutagen": mutagen_length,
        "streamDurationSeconds": stream["streamDurationSeconds"],
        "durationSeconds (sampled)": sampled,
    }

with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    rows = list(pool.map(figures, files))

tools = ["ffprobe", "mediainfo", "mutagen", "streamDurationSeconds", "durationSeconds (sampled)"]
with open(f"{work}/stream_agreement.tsv", "w") as tsv:
    tsv.write("\t".join(["file", "mode", "exact"] + tools) + "\n")
    for r in rows:
        tsv.write("\t".join([r["file"], r["mode"], f"{r['exact']:.6f}"] +
                            [f"{r[t]:.6f}" for t in tools]) + "\n")

modes = sorted({r["mode"] for r in rows})
counts = ", ".join(f"{sum(r['mode'] == m for r in rows)} {m}" for m in modes)
print(f"\n{len(rows)} files ({counts} by their headers), each tool's duration beside the exact"
      " length (the samples ffmpeg decodes):\n")
print("| duration from | within one frame | within 1 % | median error (ms) | median error (%) "
      "| largest error (ms) |")
print("|---|---|---|---|---|---|")
for t in tools:
    errors = [r[t] - r["exact"] for r in rows]
    frame = [abs(e) <= 1152 / r["rate"] for e, r in zip(errors, rows)]
    percent = [abs(e) <= r["exact"] / 100 for e, r in zip(errors, rows)]
    relative = [abs(e) / r["exact"] * 100 for e, r in zip(errors, rows)]
    by_mode = " ".join(f"{m} {sum(f for f, r in zip(frame, rows) if r['mode'] == m)}"
                       for m in modes)
    print(f"| {t} | {sum(frame)}/{len(rows)} ({by_mode}) | {sum(percent)}/{len(rows)} "
          f"| {statistics.median(abs(e) for e in errors) * 1000:.1f} "
          f"| {statistics.median(relative):.3f} | {max(abs(e) for e in errors) * 1000:.1f} |")
PY
