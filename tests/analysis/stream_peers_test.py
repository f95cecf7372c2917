#!/usr/bin/env python3
"""Stream figures of short encodes beside what the encoder was told and what
ffprobe and mediainfo count.

Usage: stream_peers_test.py PROBE [TOOL]

Encodes a few seconds of tone and noise with lame (CBR, VBR, ABR, with and
without the Xing frame, MPEG-1, MPEG-2 and MPEG-2.5, mono and stereo), with
ffmpeg's libmp3lame and with twolame (Layer II), in a temporary folder, and
checks each file's figures from PROBE (tolvanex_stream_probe):
  - with an Xing/Info frame and a LAME tag: the duration within one frame of
    the WAV's exact length, and the frame count equal to ffprobe's packet
    count and to mediainfo's FrameCount;
  - without one, at a constant bit rate: the duration within 1 % and the
    frame count equal to ffprobe's packet count;
  - the bit-rate mode the encoder was told, "unknown" where no header says.
With TOOL (tolvanex), an index-only run over the encodes must carry the very
same figures in each record.
Exits 77 (skipped) without lame, ffmpeg and ffprobe.
"""

import concurrent.futures
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SAMPLES_PER_FRAME = {(1, 3): 1152, (2, 3): 576, (2.5, 3): 576, (1, 2): 1152, (2, 2): 1152}


class Case:
    def __init__(self, name, tool, args, rate, channels, seconds, version, layer, mode,
                 exact, tag=None):
        self.name = name
        self.tool = tool          # lame, ffmpeg or twolame
        self.args = args
        self.rate = rate          # of the WAV and of the encode
        self.channels = channels
        self.seconds = seconds
        self.version = version    # expected MPEG version of the output
        self.layer = layer
        self.mode = mode          # expected bitrateMode
        self.exact = exact        # a header gives the frame count
        # Each frame holds the same number of bytes, near enough.
        self.constant = not any(a in ("-V", "--abr", "-q:a") for a in args)
        self.tag = tag            # an ID3v2 tag put before the stream


CASES = [
    # lame, MPEG-1 at 44.1 kHz.
    Case("lame CBR stereo", "lame", ["-b", "128"], 44100, 2, 3, 1, 3, "CBR", True),
    Case("lame VBR -V2 stereo", "lame", ["-V", "2"], 44100, 2, 3, 1, 3, "VBR", True),
    Case("lame ABR stereo", "lame", ["--abr", "160", "--resample", "44.1"], 44100, 2, 3, 1, 3,
         "ABR", True),
    Case("lame CBR mono with CRC", "lame", ["-b", "96", "-m", "m", "-p"], 44100, 1, 3, 1, 3,
         "CBR", True),
    # MPEG-2 and MPEG-2.5.
    Case("lame CBR 22.05 kHz mono", "lame", ["-b", "64", "-m", "m"], 22050, 1, 3, 2, 3, "CBR",
         True),
    Case("lame VBR 24 kHz stereo", "lame", ["-V", "4", "--resample", "24"], 24000, 2, 3, 2, 3,
         "VBR", True),
    Case("lame ABR 16 kHz stereo", "lame", ["--abr", "48", "--resample", "16"], 16000, 2, 3, 2,
         3, "ABR", True),
    Case("lame CBR 11.025 kHz mono", "lame", ["-b", "32", "-m", "m"], 11025, 1, 3, 2.5, 3, "CBR",
         True),
    Case("lame VBR 8 kHz mono", "lame", ["-V", "6", "-m", "m", "--resample", "8"], 8000, 1, 3,
         2.5, 3, "VBR", True),
    # Tags before the stream: over the 256 KiB the tag stage takes, and a
    # v2.4 footer.
    Case("lame CBR after a 300 KiB tag", "lame", ["-b", "128"], 44100, 2, 3, 1, 3, "CBR", True,
         tag="big"),
    Case("lame VBR after a v2.4 tag with a footer", "lame", ["-V", "5"], 44100, 2, 3, 1, 3,
         "VBR", True, tag="footer"),
    # No Xing frame: the length is estimated from the bit rate; the longer
    # encodes keep the encoder's delay and padding under 1 %.
    Case("lame -t CBR stereo", "lame", ["-t", "-b", "128"], 44100, 2, 8, 1, 3, "unknown", False),
    Case("lame -t VBR stereo", "lame", ["-t", "-V", "2"], 44100, 2, 3, 1, 3, "unknown", False),
    Case("lame -t CBR 22.05 kHz stereo", "lame", ["-t", "-b", "64"], 22050, 2, 12, 2, 3,
         "unknown", False),
    Case("lame -t CBR 8 kHz mono", "lame", ["-t", "-b", "16", "-m", "m", "--resample", "8"],
         8000, 1, 30, 2.5, 3, "unknown", False),
    # ffmpeg's libmp3lame, with ffmpeg's own Xing frame and LAME tag.
    Case("ffmpeg CBR stereo", "ffmpeg", ["-b:a", "128k"], 44100, 2, 3, 1, 3, "CBR", True),
    Case("ffmpeg VBR stereo", "ffmpeg", ["-q:a", "2"], 44100, 2, 3, 1, 3, "VBR", True),
    Case("ffmpeg CBR 22.05 kHz mono", "ffmpeg", ["-b:a", "48k"], 22050, 1, 3, 2, 3, "CBR", True),
    Case("ffmpeg CBR without Xing", "ffmpeg", ["-b:a", "128k", "-write_xing", "0"], 44100, 2, 8,
         1, 3, "unknown", False),
    # Layer II from twolame: no header at all.
    Case("twolame 44.1 kHz stereo", "twolame", ["-b", "192"], 44100, 2, 8, 1, 2, "unknown",
         False),
    Case("twolame 24 kHz stereo", "twolame", ["-b", "64"], 24000, 2, 8, 2, 2, "unknown", False),
]


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v2_tag(kind):
    """An ID3v2 tag: a 300 KiB picture (v2.3), or a title and a footer (v2.4)."""
    if kind == "big":
        picture = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 1200
        body = b"\x00image/jpeg\x00\x03\x00" + picture
        frame = b"APIC" + struct.pack(">I", len(body)) + b"\x00\x00" + body
        return b"ID3\x03\x00\x00" + syncsafe(len(frame)) + frame
    body = b"\x03Footer"
    frame = b"TIT2" + syncsafe(len(body)) + b"\x00\x00" + body
    size = syncsafe(len(frame))
    return b"ID3\x04\x00\x10" + size + frame + b"3DI\x04\x00\x10" + size


def make_wav(path, rate, channels, seconds):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"sine=frequency=330:sample_rate={rate}:duration={seconds}", "-f", "lavfi", "-i",
         f"anoisesrc=amplitude=0.05:sample_rate={rate}:duration={seconds}",
         "-filter_complex", "amix=inputs=2", "-ac", str(channels), "-ar", str(rate), path])
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def encode(case, wav, out):
    if case.tool == "lame":
        run(["lame", "--quiet", *case.args, wav, out])
    elif case.tool == "ffmpeg":
        run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", *case.args, out])
    else:
        run(["twolame", "--quiet", *case.args, wav, out])
    if case.tag:
        with open(out, "rb") as f:
            stream = f.read()
        with open(out, "wb") as f:
            f.write(id3v2_tag(case.tag) + stream)


def ffprobe_frames(path):
    # Packets, not decoded frames: the decoder drops a frame that the
    # encoder's delay covers whole, as at 576 samples a frame.
    text = run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0",
                "-show_entries", "stream=nb_read_packets", "-of", "default=nw=1:nk=1", path])
    return int(text.split()[0])


def mediainfo_frames(path):
    text = run(["mediainfo", "--Inform=Audio;%FrameCount%", path]).strip()
    return int(text) if text else None


def check(case, probe, folder, have_mediainfo):
    """The case's problems, and a line of its figures."""
    stem = os.path.join(folder, "".join(c if c.isalnum() else "_" for c in case.name))
    exact_seconds = make_wav(stem + ".wav", case.rate, case.channels, case.seconds)
    out = stem + (".mp2" if case.tool == "twolame" else ".mp3")
    encode(case, stem + ".wav", out)
    figures = json.loads(run([probe, out]))
    case.figures, case.out = figures, out
    problems = []

    def expect(what, got, wanted):
        if got != wanted:
            problems.append(f"{what} {got!r}, expected {wanted!r}")

    expect("first frame", figures["firstFrame"], True)
    if problems:
        return problems, ""
    expect("version", figures["version"], str(case.version))
    expect("layer", figures["layer"], case.layer)
    expect("sample rate", figures["sampleRate"], case.rate)
    expect("channels", figures["channels"], case.channels)
    expect("bit-rate mode", figures["bitrateMode"], case.mode)
    expect("exact duration", figures["durationExact"], case.exact)

    seconds = figures["streamDurationSeconds"]
    frame_seconds = SAMPLES_PER_FRAME[(case.version, case.layer)] / figures["sampleRate"]
    error = seconds - exact_seconds
    if case.exact:
        if abs(error) > frame_seconds:
            problems.append(f"duration {seconds:.6f} s is {error:+.6f} s off {exact_seconds} s, "
                            f"over one frame ({frame_seconds:.6f} s)")
    elif case.constant:
        if abs(error) > exact_seconds / 100:
            problems.append(f"duration {seconds:.6f} s is {error / exact_seconds:+.2%} off "
                            f"{exact_seconds} s, over 1 %")

    counted = ffprobe_frames(out)
    line = (f"{figures['streamFrames']} frames (ffprobe {counted}), {seconds:.4f} s "
            f"(exact {exact_seconds:.4f} s), {figures['streamBitrate']:.1f} kbps, "
            f"{figures['bitrateMode']}, {figures['vbrHeader'] or 'no header'}, "
            f"{figures['encoder'] or 'no LAME tag'}")
    if case.exact or case.constant:
        expect("frames beside ffprobe's", figures["streamFrames"], counted)
    if have_mediainfo and case.exact:
        expect("frames beside mediainfo's", figures["streamFrames"], mediainfo_frames(out))
    return problems, line


# The index's stream fields and the probe's names for them.
INDEX_FIELDS = {"streamHeader": "vbrHeader", "encoder": "encoder", "bitrateMode": "bitrateMode",
                "streamFrames": "streamFrames", "streamSamples": "streamSamples",
                "streamDurationSeconds": "streamDurationSeconds",
                "streamBitrate": "streamBitrate", "durationExact": "durationExact",
                "encoderDelay": "encoderDelay", "encoderPadding": "encoderPadding"}


def index_problems(tool, folder, cases):
    """Each encode's index record beside its probe's figures."""
    index = os.path.join(folder, "index.jsonl")
    subprocess.run([tool, "-q", "--index", index, folder], capture_output=True)
    records = {os.path.basename(r["input"]): r for r in map(json.loads, open(index))}
    problems = []
    for case in cases:
        if not case.out.endswith(".mp3"):
            continue  # the walk takes .mp3 files
        record = records.get(os.path.basename(case.out))
        if record is None:
            problems.append(f"{case.name}: no index record")
            continue
        for field, name in INDEX_FIELDS.items():
            if record[field] != case.figures[name]:
                problems.append(f"{case.name}: index {field} {record[field]!r}, "
                                f"probe {case.figures[name]!r}")
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: stream_peers_test.py PROBE [TOOL]", file=sys.stderr)
        return 2
    probe = sys.argv[1]
    tool = sys.argv[2] if len(sys.argv) == 3 else None
    missing = [t for t in ("lame", "ffmpeg", "ffprobe") if shutil.which(t) is None]
    if missing:
        print(f"stream_figures_peers: skipped: {', '.join(missing)} not installed "
              "(scripts/setup.sh --test installs lame, ffmpeg, twolame and mediainfo)")
        return 77
    cases = CASES
    if shutil.which("twolame") is None:
        print("twolame not installed: the Layer II encodes are left out")
        cases = [c for c in cases if c.tool != "twolame"]
    have_mediainfo = shutil.which("mediainfo") is not None
    if not have_mediainfo:
        print("mediainfo not installed: frame counts are checked against ffprobe's alone")

    failed = 0
    with tempfile.TemporaryDirectory(prefix="tolvanex-peers-") as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda c: check(c, probe, folder, have_mediainfo), cases))
        from_index = index_problems(tool, folder, cases) if tool else []
    for problem in from_index:
        failed += 1
        print(f"FAIL index: {problem}")
    for case, (problems, line) in zip(cases, results):
        if problems:
            failed += 1
            print(f"FAIL {case.name}: {'; '.join(problems)} [{line}]")
        else:
            print(f"ok   {case.name}: {line}")
    print(f"{len(cases) + len(from_index) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
