#!/usr/bin/env python3
"""Stream figures of damaged and odd files beside the length ffmpeg decodes.

Usage: stream_damage_test.py PROBE

Encodes a few seconds of tone and noise with lame and ffmpeg in a temporary
folder, makes from the encodes, with tags and random bytes, files that are
joined one after another, cut in half, led by junk or zeros, followed by
APEv2, Lyrics3 and ID3 tags, free-format, very short, or no MPEG audio at
all, and checks each file's figures from PROBE (tolvanex_stream_probe)
against the samples ffmpeg decodes (for a joined file, the sum of its parts
decoded one by one):
  - the problem words each kind of damage calls for, and none on a sound
    stream;
  - the number of parts of a joined file;
  - whether the duration is exact, and the duration within one frame (exact)
    or within a share of the decoded length (estimated);
  - on every file: an exact duration is within one frame of the decoded
    length.
Exits 77 (skipped) without lame, ffmpeg and ffprobe.
"""

import concurrent.futures
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

RATE = 44100
WORDS = ["noStream", "leadingJunk", "concatenated", "truncated", "trailingData", "gaps"]

# The WAVs: seconds and the tone's frequency.
WAVS = {"a": (3, 330), "b": (2, 440), "long": (8, 370), "tiny": (0.05, 330), "short": (0.2, 330)}

# The encodes the files are made from: tool, arguments and WAV.
SOURCES = {
    "cbr": ("lame", ["-b", "128"], "a"),
    "cbr2": ("lame", ["-b", "128"], "b"),
    "vbr": ("lame", ["-V", "2"], "a"),
    "vbr2": ("lame", ["-V", "2"], "b"),
    "cbr_id3v1": ("lame", ["-b", "128", "--id3v1-only", "--tt", "x"], "a"),
    "long_cbr": ("lame", ["-b", "128"], "long"),
    "long_vbr": ("lame", ["-V", "2"], "long"),
    "long_abr": ("lame", ["--abr", "160", "--resample", "44.1"], "long"),
    "long_cbr_t": ("lame", ["-t", "-b", "128"], "long"),
    "long_vbr_t": ("lame", ["-t", "-V", "2"], "long"),
    "long_abr_t": ("lame", ["-t", "--abr", "160", "--resample", "44.1"], "long"),
    "long_ffmpeg_t": ("ffmpeg", ["-q:a", "2", "-write_xing", "0"], "long"),
    "free": ("lame", ["--freeformat", "-b", "400"], "a"),
    "tiny_cbr": ("lame", ["-b", "128"], "tiny"),
    "tiny_vbr": ("lame", ["-V", "2"], "tiny"),
    "tiny_t": ("lame", ["-t", "-b", "128"], "tiny"),
    "short_cbr": ("lame", ["-b", "128"], "short"),
    "short_vbr": ("lame", ["-V", "2"], "short"),
    "short_t": ("lame", ["-t", "-b", "128"], "short"),
}

FRAME = "frame"  # the duration within one frame


class Case:
    def __init__(self, name, build, words, exact, within, first=True, parts=None,
                 optional=False, wav=None, full=None):
        self.name = name
        # From the encodes' bytes: the file's bytes, and the pieces whose
        # decoded lengths add up to its reference length (none: no audio).
        self.build = build
        # Problem words: [] none at all, a list each of which must be there,
        # None unchecked.
        self.words = words
        self.exact = exact        # expected durationExact, None unchecked
        self.within = within      # FRAME, a share of the reference, or None
        self.first = first        # expected firstFrame
        self.parts = parts        # expected parts, None unchecked
        self.optional = optional  # skipped when the encode or its decode fails
        self.wav = wav            # the WAV whose length is the reference, not the decode
        # Problem words of a full scan, as `words`; by default those of the
        # headers, a file cut short's "truncated" however it was cut.
        self.full = full if full is not None else words


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v2_tag(title):
    """A v2.3 tag with a TIT2 frame."""
    body = b"\x00" + title
    frame = b"TIT2" + struct.pack(">I", len(body)) + b"\x00\x00" + body
    return b"ID3\x03\x00\x00" + syncsafe(len(frame)) + frame


def id3v24_footer_tag():
    """A v2.4 tag with a TIT2 frame and a footer, as put after the audio."""
    body = b"\x03Appended"
    frame = b"TIT2" + syncsafe(len(body)) + b"\x00\x00" + body
    size = syncsafe(len(frame))
    return b"ID3\x04\x00\x10" + size + frame + b"3DI\x04\x00\x10" + size


def id3v1_tag():
    return b"TAG" + b"Title".ljust(30, b"\x00") + bytes(30 + 30 + 4 + 30) + b"\xff"


def apev2_tag():
    """An APEv2 tag with a header, a footer and one item, Title."""
    item = struct.pack("<II", 5, 0) + b"Title\x00Hello"
    size = len(item) + 32  # the items and the footer

    def block(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, flags) + bytes(8)

    return block(0xA0000000) + item + block(0x80000000)


def lyrics3v2_tag():
    fields = b"IND00002" + b"10" + b"LYR00011" + b"Hello world"
    body = b"LYRICSBEGIN" + fields
    return body + b"%06d" % len(body) + b"LYRICS200"


def random_bytes(seed, count):
    return random.Random(seed).randbytes(count)


LOREM = (b"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
         b"incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
         b"exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.\n")


def joined(*names):
    return lambda s: (b"".join(s[n] for n in names), [s[n] for n in names])


def half(name):
    def build(s):
        cut = s[name][:len(s[name]) // 2]
        return cut, [cut]
    return build


def whole(name, before=b"", after=b""):
    return lambda s: (before + s[name] + after, [s[name]])


def gapped(name, gap):
    """Rubbish put into the middle of the stream, inside a frame."""
    def build(s):
        middle = len(s[name]) // 2
        data = s[name][:middle] + gap + s[name][middle:]
        return data, [data]
    return build


def cut_end(name, count):
    """The file less its last `count` bytes: its last frame cut short."""
    def build(s):
        data = s[name][:-count]
        return data, [data]
    return build


def junk_led(name, junk):
    tag = id3v2_tag(b"Junk after")
    return lambda s: (tag + junk + s[name], [tag + s[name]])


CASES = [
    # Streams joined byte for byte.
    Case("joined CBR+CBR", joined("cbr", "cbr2"), ["concatenated"], True, FRAME, parts=2),
    Case("joined VBR+VBR", joined("vbr", "vbr2"), ["concatenated"], True, FRAME, parts=2),
    Case("joined CBR+VBR", joined("cbr", "vbr2"), ["concatenated"], True, FRAME, parts=2),
    Case("joined CBR+VBR+CBR", joined("cbr", "vbr2", "cbr2"), ["concatenated"], True, FRAME,
         parts=3),
    Case("joined CBR+(ID3v2+VBR)",
         lambda s: joined("cbr", "tagged")({**s, "tagged": id3v2_tag(b"Two") + s["vbr2"]}),
         ["concatenated"], True, FRAME, parts=2),
    Case("joined (CBR+ID3v1)+CBR", joined("cbr_id3v1", "cbr2"), ["concatenated"], True, FRAME,
         parts=2),
    Case("joined (CBR+TAG block)+VBR",
         lambda s: joined("tagged", "vbr2")({**s, "tagged": s["cbr"] + id3v1_tag()}),
         ["concatenated"], True, FRAME, parts=2),
    # The first half of the bytes.
    Case("half of CBR with Info", half("long_cbr"), ["truncated"], False, 0.02),
    Case("half of VBR with Xing", half("long_vbr"), ["truncated"], False, 0.02),
    Case("half of ABR with Xing", half("long_abr"), ["truncated"], False, 0.02),
    Case("half of headerless CBR", half("long_cbr_t"), None, False, 0.01),
    Case("half of headerless VBR", half("long_vbr_t"), None, False, 0.10, full=["truncated"]),
    # Only a full scan sees these: a cut last frame, rubbish between frames.
    Case("CBR, its last frame cut", cut_end("long_cbr", 100), None, None, 0.01,
         full=["truncated"]),
    Case("headerless VBR, its last frame cut", cut_end("long_vbr_t", 100), None, None, 0.10,
         full=["truncated"]),
    Case("rubbish in the middle of CBR", gapped("long_cbr", random_bytes(77, 3000)), None, None,
         None, full=["gaps"]),
    Case("rubbish in the middle of headerless VBR", gapped("long_vbr_t", random_bytes(78, 5000)),
         None, None, 0.10, full=["gaps"]),
    # Whole files without an Xing frame.
    Case("headerless CBR", whole("long_cbr_t"), [], False, 0.01),
    Case("headerless VBR", whole("long_vbr_t"), [], False, 0.10),
    Case("headerless ABR", whole("long_abr_t"), [], False, 0.10),
    Case("ffmpeg VBR without Xing", whole("long_ffmpeg_t"), [], False, 0.10),
    # Between an ID3v2 tag and the stream: random bytes, then zeros.
    Case("1000 junk bytes before CBR", junk_led("cbr", random_bytes(1000, 1000)),
         ["leadingJunk"], True, FRAME),
    Case("6000 junk bytes before VBR", junk_led("vbr", random_bytes(6000, 6000)),
         ["leadingJunk"], True, FRAME),
    Case("40000 junk bytes before CBR", junk_led("cbr", random_bytes(40000, 40000)),
         ["leadingJunk"], True, FRAME),
    Case("6000 zeros before CBR", junk_led("cbr", bytes(6000)), [], True, FRAME),
    Case("40000 zeros before VBR", junk_led("vbr", bytes(40000)), [], True, FRAME),
    Case("two ID3v2 tags before VBR",
         whole("vbr", before=id3v2_tag(b"One") + id3v2_tag(b"Two")), [], True, FRAME),
    # Tags after the audio.
    Case("APEv2 after CBR", whole("cbr", after=apev2_tag()), [], True, FRAME),
    Case("APEv2 and ID3v1 after VBR", whole("vbr", after=apev2_tag() + id3v1_tag()), [], True,
         FRAME),
    Case("Lyrics3v2 and ID3v1 after CBR", whole("cbr", after=lyrics3v2_tag() + id3v1_tag()), [],
         True, FRAME),
    Case("ID3v2.4 with a footer after VBR", whole("vbr", after=id3v24_footer_tag()), [], True,
         FRAME),
    # Free format at a rate no bit-rate index has; ffmpeg decodes none of
    # it, so the WAV's length is the reference.
    Case("free format 400 kbps", whole("free"), [], True, FRAME, optional=True, wav="a"),
    # Very short encodes: the analysis may give up; the stream is still there.
    Case("0.05 s CBR", whole("tiny_cbr"), None, None, None),
    Case("0.05 s VBR", whole("tiny_vbr"), None, None, None),
    Case("0.05 s headerless CBR", whole("tiny_t"), None, None, None),
    Case("0.2 s CBR", whole("short_cbr"), None, None, None),
    Case("0.2 s VBR", whole("short_vbr"), None, None, None),
    Case("0.2 s headerless CBR", whole("short_t"), None, None, None),
    # No MPEG audio at all.
    *[Case(f"100 KB random, seed {k}", lambda s, k=k: (random_bytes(k, 100_000), []),
           ["noStream"], None, None, first=False) for k in range(20)],
    Case("lorem text", lambda s: (LOREM * 20, []), ["noStream"], None, None, first=False),
    Case("100 KB of 0xFF", lambda s: (b"\xff" * 100_000, []), ["noStream"], None, None,
         first=False),
    Case("10 zero bytes", lambda s: (bytes(10), []), ["noStream"], None, None, first=False),
]


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def make_wav(path, seconds, frequency):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"sine=frequency={frequency}:sample_rate={RATE}:duration={seconds}", "-f", "lavfi",
         "-i", f"anoisesrc=amplitude=0.05:sample_rate={RATE}:duration={seconds}:seed=7",
         "-filter_complex", "amix=inputs=2", "-ac", "2", "-ar", str(RATE), path])


def encode(folder, name):
    """The encode's bytes, or None when the encoder refuses."""
    tool, args, wav = SOURCES[name]
    wav, out = os.path.join(folder, wav + ".wav"), os.path.join(folder, name + ".mp3")
    try:
        if tool == "lame":
            run(["lame", "--quiet", *args, wav, out])
        else:
            run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", *args, out])
    except subprocess.CalledProcessError:
        return None
    with open(out, "rb") as f:
        return f.read()


def decoded_seconds(path):
    """The length ffmpeg decodes, counted in samples."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"],
                         capture_output=True).stdout
    return len(out) // 2 / RATE


def check(case, probe, folder, sources):
    """The case's problems, a line of its figures, and whether it was skipped."""
    stem = os.path.join(folder, "".join(c if c.isalnum() else "_" for c in case.name))
    try:
        data, pieces = case.build(sources)
    except KeyError:  # an encode the case needs was refused
        if case.optional:
            return [], "skipped: the encoder refused it", True
        return ["the encode failed"], "", False
    reference = None
    if case.wav:
        reference = WAVS[case.wav][0]
    elif pieces:
        reference = 0.0
        for i, piece in enumerate(pieces):
            with open(f"{stem}.{i}.mp3", "wb") as f:
                f.write(piece)
            seconds = decoded_seconds(f"{stem}.{i}.mp3")
            if seconds == 0:
                if case.optional:
                    return [], "skipped: ffmpeg decodes nothing from it", True
                return [f"ffmpeg decodes nothing from piece {i}"], "", False
            reference += seconds
    with open(stem + ".mp3", "wb") as f:
        f.write(data)
    problems, lines = [], []
    for full in (False, True):
        args = [probe, "--full-scan", stem + ".mp3"] if full else [probe, stem + ".mp3"]
        probed = subprocess.run(args, capture_output=True, text=True)
        if probed.returncode != 0:
            return [f"the probe exits {probed.returncode}: {probed.stderr.strip()}"], "", False
        found, line = judge(case, json.loads(probed.stdout), reference, full)
        problems += [("full scan: " if full else "") + p for p in found]
        lines.append(("full scan: " if full else "") + line)
    return problems, "; ".join(lines), False


def judge(case, figures, reference, full):
    """What is wrong with the figures of one scan, and a line of them."""
    problems = []
    words_expected = case.full if full else case.words
    # A full scan counts every frame: exact within a frame wherever there is a stream.
    exact_expected = (True if case.first else None) if full else case.exact
    within_expected = (FRAME if case.first else None) if full else case.within

    def expect(what, got, wanted):
        if wanted is not None and got != wanted:
            problems.append(f"{what} {got!r}, expected {wanted!r}")

    words = figures["streamProblems"]
    if words != [w for w in WORDS if w in words] or len(set(words)) != len(words):
        problems.append(f"problem words {words} not from {WORDS} in that order")
    if words_expected == []:
        expect("problems", words, [])
    for word in words_expected or []:
        if word not in words:
            problems.append(f"no {word!r} in problems {words}")
    expect("first frame", figures["firstFrame"], case.first)
    if case.first and "noStream" in words:
        problems.append("noStream beside a first frame")
    expect("parts", figures["parts"], case.parts)
    expect("full scan", figures["fullScan"], full and case.first)
    exact = figures["durationExact"]
    expect("exact duration", exact, exact_expected)

    seconds = figures["streamDurationSeconds"]
    frame_seconds = 1152 / RATE
    if figures["firstFrame"]:  # samples a frame holds, by layer and version
        per_frame = {1: 384, 2: 1152}.get(figures["layer"], 1152 if figures["version"] == "1"
                                          else 576)
        frame_seconds = per_frame / figures["sampleRate"]
    line = (f"{figures['parts']} part(s), problems {words}, "
            f"{'exact' if exact else 'estimated'}, ")
    if seconds is None:
        line += "no duration"
        if reference is not None and (within_expected is not None or exact):
            problems.append("no duration")
    else:
        line += f"{seconds:.4f} s"
        if reference is not None:
            error = seconds - reference
            line += f" (decoded {reference:.4f} s, {error:+.4f} s)"
            within = FRAME if exact else within_expected
            # One frame, give or take the rounding of the figures.
            if within == FRAME and abs(error) > frame_seconds + 1e-6:
                problems.append(f"duration {seconds:.6f} s is {error:+.6f} s off the decoded "
                                f"{reference:.6f} s, over one frame ({frame_seconds:.6f} s)"
                                + (" though called exact" if exact else ""))
            elif within not in (FRAME, None) and abs(error) > within * reference:
                problems.append(f"duration {seconds:.6f} s is {error / reference:+.2%} off the "
                                f"decoded {reference:.6f} s, over {within:.0%}")
    if exact and reference is None:
        problems.append("an exact duration of no audio")
    if not full:
        line += (f", first frame at {figures['firstFrameOffset']}, "
                 f"{figures['vbrHeader'] or 'no header'}, analysis "
                 f"{'ok' if figures['analysisOk'] else 'failed'}")
    return problems, line


def main():
    if len(sys.argv) != 2:
        print("usage: stream_damage_test.py PROBE", file=sys.stderr)
        return 2
    probe = sys.argv[1]
    missing = [t for t in ("lame", "ffmpeg", "ffprobe") if shutil.which(t) is None]
    if missing:
        print(f"stream_damage: skipped: {', '.join(missing)} not installed "
              "(scripts/setup.sh --test installs lame and ffmpeg)")
        return 77

    failed = skipped = 0
    with tempfile.TemporaryDirectory(prefix="tolvanex-damage-") as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            list(pool.map(lambda w: make_wav(os.path.join(folder, w + ".wav"), *WAVS[w]), WAVS))
            encodes = zip(SOURCES, pool.map(lambda n: encode(folder, n), SOURCES))
            sources = {name: data for name, data in encodes if data is not None}
            results = list(pool.map(lambda c: check(c, probe, folder, sources), CASES))
    for case, (problems, line, skip) in zip(CASES, results):
        if skip:
            skipped += 1
            print(f"note {case.name}: {line}")
        elif problems:
            failed += 1
            print(f"FAIL {case.name}: {'; '.join(problems)} [{line}]")
        else:
            print(f"ok   {case.name}: {line}")
    print(f"{len(CASES) - failed - skipped} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
