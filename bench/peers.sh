#!/usr/bin/env bash
# Times tolvanex against other MP3 analysers over one corpus of about 200 files
# made with lame, with hyperfine, and prints each tool's duration beside
# ffprobe's. Usage: bench/peers.sh [RUNS]   (default 3 runs per tool)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
work=build/peers
corpus=$work/corpus

bench/setup_peers.sh
cmake --workflow --preset release >/dev/null
tool=build/release/tolvanex

bench/corpus.sh "$corpus"
echo "corpus: $(ls "$corpus"/*.mp3 | wc -l) files, $(du -sh "$corpus" | cut -f1)"

# Each tool doing its closest job: print duration, bit rate and tags.
each() { printf 'for f in %s/*.mp3; do %s >/dev/null 2>&1; done' "$corpus" "$1"; }
hyperfine --warmup 1 --runs "$runs" --export-json "$work/peers.json" --style basic \
  -n tolvanex "$(each "$tool \"\$f\" $work/report.txt")" \
  -n ffprobe "$(each 'ffprobe -v error -show_entries format=duration,bit_rate:format_tags "$f"')" \
  -n mediainfo "$(each 'mediainfo --Inform="General;%Duration% %OverallBitRate% %Title% %Performer% %Album%" "$f"')" \
  -n mutagen-inspect "$(each 'mutagen-inspect "$f"')" \
  -n mp3info -i "$(each 'mp3info -r a -p "%S %r %t %a %l %y\n" "$f"')"

python3 - "$work" "$tool" <<'PY'
import json, re, subprocess, sys, glob, statistics
work, tool = sys.argv[1], sys.argv[2]
results = {r["command"]: r for r in json.load(open(f"{work}/peers.json"))["results"]}
base = results["tolvanex"]["mean"]
files = sorted(glob.glob(f"{work}/corpus/*.mp3"))
print(f"\n{len(files)} files, one process per file, mean of the runs:\n")
print("| tool | time for the corpus (s) | per file (ms) | ratio to tolvanex |")
print("|---|---|---|---|")
for name, r in results.items():
    print(f"| {name} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | {r['mean'] / len(files) * 1000:.2f} | {r['mean'] / base:.1f} |")

def run(args):
    return subprocess.run(args, capture_output=True, text=True).stdout
def tolvanex(f):
    subprocess.run([tool, f, f"{work}/report.txt"], capture_output=True)
    m = re.search(r"Total Duration: .*\(([0-9.]+) seconds\)", open(f"{work}/report.txt", errors="replace").read())
    return float(m.group(1))
def ffprobe(f):
    return float(run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", f]))
def mediainfo(f):
    return float(run(["mediainfo", "--Inform=General;%Duration%", f])) / 1000
def mutagen(f):
    return float(re.search(r"([0-9.]+) seconds", run(["mutagen-inspect", f])).group(1))
def mp3info(f):
    return float(run(["mp3info", "-r", "a", "-p", "%S", f]))
tools = {"tolvanex": tolvanex, "mediainfo": mediainfo, "mutagen-inspect": mutagen, "mp3info": mp3info}
rows = []
for f in files:
    ref = ffprobe(f)
    rows.append((f, ref, {n: fn(f) for n, fn in tools.items()}))
with open(f"{work}/durations.tsv", "w") as out:
    out.write("file\tffprobe\t" + "\t".join(tools) + "\n")
    for f, ref, d in rows:
        out.write(f"{f.rsplit('/', 1)[-1]}\t{ref:.2f}\t" + "\t".join(f"{d[n]:.2f}" for n in tools) + "\n")
print("\nDuration beside ffprobe's, over the same files (per file in " + f"{work}/durations.tsv):\n")
print("| tool | mean difference from ffprobe | largest difference | files within 1% |")
print("|---|---|---|---|")
for n in tools:
    diffs = [(d[n] - ref) / ref * 100 for _, ref, d in rows]
    within = sum(abs(x) <= 1 for x in diffs)
    print(f"| {n} | {statistics.mean(diffs):+.1f}% | {max(diffs, key=abs):+.1f}% | {within}/{len(rows)} |")
print("\nFirst files (seconds):")
print("file     ffprobe " + " ".join(f"{n:>16}" for n in tools))
for f, ref, d in rows[:8]:
    print(f"{f.rsplit('/', 1)[-1]:8} {ref:7.2f} " + " ".join(f"{d[n]:16.2f}" for n in tools))
PY
