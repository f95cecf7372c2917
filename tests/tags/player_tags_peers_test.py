#!/usr/bin/env python3
"""The tags as players show them beside mutagen's reading of the same files.

Usage: player_tags_peers_test.py TOOL

Encodes a second of tone with lame (or ffmpeg), tags copies of it with
id3v2, eyeD3 and mid3v2 and, for what those tools cannot write, with
mutagen or with tag bytes made here: every text encoding, ID3v2.2, 2.3 and
2.4, unsynchronisation of a whole tag and of single frames, extended
headers, a 2 MB picture before the text frames, several values, each form
of TCON, the whole genre list, ID3v1 and v1.1 alone and beside ID3v2, the
year from TDRC and from TYER, comments with and without a description in
other languages than English, and an ID3v2.4 tag appended at the end.
Runs TOOL once over the folder with --index and compares every file's
player fields with what mutagen.id3.ID3 reads, an ID3v1 tag merged in as
mutagen merges it. Prints one line per disagreement and exits 1 if there
is any; exits 77 (skipped) without id3v2, eyeD3, mid3v2, mutagen, and lame
or ffmpeg.
"""

import concurrent.futures
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

try:
    from mutagen.id3 import ID3, ID3NoHeaderError, TALB, TCON, TIT2, TPE1, TRCK
except ImportError:
    ID3 = None

RATE = 44100

# Frames whose text is a field as it is: mutagen's frame (after mutagen has
# turned v2.2 frames into v2.4 ones) for each index field.
TEXT_FIELDS = {
    "playerTitle": "TIT2",
    "playerArtist": "TPE1",
    "playerAlbum": "TALB",
    "playerAlbumArtist": "TPE2",
    "playerTrack": "TRCK",
    "playerDisc": "TPOS",
}
FIELDS = list(TEXT_FIELDS) + ["playerYear", "playerGenre", "playerComment", "coverArt",
                              "tagVersions"]

V2_WORDS = {2: "ID3v2.2", 3: "ID3v2.3", 4: "ID3v2.4"}


# Tag bytes.

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsync(data):
    """A zero after each 0xFF that a zero, a byte of 0xE0 or more, or the end follows."""
    out = bytearray()
    for k, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (k + 1 == len(data) or data[k + 1] == 0 or data[k + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def frame(version, fid, body, flags=0):
    fid = fid.encode()
    if version == 2:
        return fid + len(body).to_bytes(3, "big") + body
    size = syncsafe(len(body)) if version == 4 else struct.pack(">I", len(body))
    return fid + size + struct.pack(">H", flags) + body


def tag(version, frames, flags=0, padding=32):
    body = frames + bytes(padding)
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def appended_tag(frames):
    """A v2.4 tag with its footer, as put after the audio."""
    size = syncsafe(len(frames))
    return b"ID3\x04\x00\x10" + size + frames + b"3DI\x04\x00\x10" + size


def latin1(text):
    return b"\x00" + text.encode("latin-1")


def utf16(text, big_endian=False):
    bom, codec = (b"\xfe\xff", "utf-16-be") if big_endian else (b"\xff\xfe", "utf-16-le")
    return b"\x01" + bom + text.encode(codec)


def utf8(*values):
    return b"\x03" + b"\x00".join(v.encode() for v in values)


def comment(encoding, lang, description, text):
    """A COMM (or COM) body: in Latin-1 (0) or UTF-16 with a big-endian BOM (1)."""
    if encoding == 0:
        return b"\x00" + lang + description.encode("latin-1") + b"\x00" + text.encode("latin-1")
    bom = b"\xfe\xff"
    return (b"\x01" + lang + bom + description.encode("utf-16-be") + b"\x00\x00" + bom
            + text.encode("utf-16-be"))


def picture(version, size):
    data = (b"\xff\xd8\xff\xe0" + bytes(range(256)) * (size // 256 + 1))[:size]
    if version == 2:
        return frame(2, "PIC", b"\x00JPG\x03Front\x00" + data)
    return frame(version, "APIC", b"\x00image/jpeg\x00\x03Front\x00" + data)


def id3v1(title, artist="", album="", year="", note="", genre=255, track=None):
    def field(text, width):
        return text.encode("latin-1").ljust(width, b"\x00")
    tail = field(note, 30) if track is None else field(note, 28) + bytes([0, track])
    return (b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
            + tail + bytes([genre]))


# The cases: how each copy of the encode is tagged.

def written(before=b"", after=b""):
    """The tag bytes before and after the audio."""
    def make(path):
        with open(path, "rb") as f:
            audio = f.read()
        with open(path, "wb") as f:
            f.write(before + audio + after)
    return make


def tools(*commands):
    """Tools run one after another on the file, each given as its arguments."""
    def make(path):
        for command in commands:
            run = subprocess.run(list(command) + [path], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
            if run.returncode != 0:
                raise RuntimeError(f"{command[0]} failed: {run.stdout.strip()}")
    return make


def eyed3(*args):
    return ("eyeD3", "-Q", "--no-color", "--no-config", *args)


def saved(version, *frames):
    """Frames saved by mutagen, which writes several values with zeros between them."""
    def make(path):
        tags = ID3()
        for f in frames:
            tags.add(f)
        tags.save(path, v2_version=version, v1=0)
    return make


class Case:
    def __init__(self, name, make, words=(), unread=()):
        self.name = name
        self.make = make
        # The tagVersions words mutagen does not tell, after its ID3v2 one:
        # known from how the file was made.
        self.words = list(words)
        # Fields not compared: mutagen reads them otherwise (see the case).
        self.unread = set(unread)


def genre_list(first, last):
    return Case(f"genres_{first:03}_{last:03}",
                saved(4, TCON(encoding=3, text=[str(n) for n in range(first, last + 1)])))


def cases(cover):
    big = 2 * 1024 * 1024
    pic23 = picture(3, 64)
    v1 = id3v1("V1 title", "V1 artist", "V1 album", "1977", "V1 note", 17)
    return [
        # id3v2 (id3lib): v2.3 in Latin-1, TYER, TCON "(17)", a COMM without a
        # language; ID3v1 alone, v1.1 with a track, and v1 beside v2.
        Case("id3v2_v23", tools(("id3v2", "-2", "-t", "Café ÿ", "-a", "Artist", "-A", "Album",
                                 "--TPE2", "Band", "-y", "1999", "-T", "3/12", "--TPOS", "1/2",
                                 "-g", "17", "-c", "Nice"))),
        Case("id3v2_v1", tools(("id3v2", "-1", "-t", "Only v1", "-a", "Someone", "-A", "Record",
                                "-y", "1987", "-c", "Old note", "-g", "8")), ["ID3v1"]),
        Case("id3v2_v11", tools(("id3v2", "-1", "-t", "Track v1", "-T", "9")), ["ID3v1.1"]),
        # v2 wins field by field, v1 fills the rest (track and comment too).
        Case("id3v2_v1_and_v2",
             tools(("id3v2", "-1", "-t", "V1 Title", "-a", "V1 Artist", "-A", "V1 Album", "-y",
                    "1987", "-c", "V1 note", "-g", "8", "-T", "4"),
                   ("id3v2", "-2", "-t", "V2 Title", "-g", "17")), ["ID3v1.1"]),
        # eyeD3: v2.4 in each encoding, TDRC with a full date, a comment with a
        # description before one without in German.
        *[Case(f"eyed3_v24_{encoding}",
               tools(eyed3("-2", "--to-v2.4", "--encoding", encoding, "-t", title, "-a", "Ärtist",
                           "-A", "Album", "-b", "Band", "-n", "3", "-N", "12", "-d", "1", "-D",
                           "2", "-G", "Rock", "--recording-date", "2021-05-03", "--add-comment",
                           "With:Desc:eng", "--add-comment", "Kommentar::deu")))
          for encoding, title in [("latin1", "Café"), ("utf8", "Tïtle € 日本"),
                                  ("utf16", "Tïtle € 日本"), ("utf16-be", "Tïtle € 日本")]],
        # eyeD3: v2.3 in UTF-16, TYER, a picture, a genre by name; v1.1.
        Case("eyed3_v23_utf16",
             tools(eyed3("-2", "--to-v2.3", "--encoding", "utf16", "-t", "Grüße 🎵", "-a",
                         "Ärtist", "-G", "Jazz", "--recording-date", "2005", "--add-comment",
                         "Commento::ita", "--add-image", f"{cover}:FRONT_COVER"))),
        Case("eyed3_v11", tools(eyed3("--to-v1.1", "-t", "V1 eyeD3", "-a", "Art", "-A", "Alb",
                                      "-G", "Jazz", "-n", "5", "-Y", "2001", "-c", "c1")),
             ["ID3v1.1"]),
        # mid3v2: v2.4 in UTF-8, TDRC, "(17)Rock", two French comments, the one
        # with a description first; a picture.
        Case("mid3v2_v24",
             tools(("mid3v2", "-t", "Tïtle", "-a", "Art", "-A", "Alb", "--TPE2", "AA", "-y",
                    "2020-07-01", "-T", "5/9", "--TPOS", "2/3", "-g", "(17)Rock", "-c",
                    "Desc:With desc:fra", "-c", ":Sans desc:fra", "-p",
                    f"{cover}:Front:3:image/jpeg"))),
        # Each form of TCON as written.
        *[Case(f"mid3v2_genre_{name}", tools(("mid3v2", "-g", text)))
          for name, text in [("paren17", "(17)"), ("17", "17"), ("text", "Rock"),
                             ("RX", "RX"), ("CR", "CR")]],
        # Several values with zeros between them, in UTF-8 and in UTF-16 with a
        # BOM each.
        Case("mutagen_v24_several_utf8",
             saved(4, TIT2(encoding=3, text=["One", "Two"]),
                   TPE1(encoding=3, text=["Ann", "Bob"]), TALB(encoding=3, text=["Al"]),
                   TRCK(encoding=3, text=["1/2"]),
                   TCON(encoding=3, text=["Rock", "(8)", "RX", "Shoegaze"]))),
        Case("mutagen_v24_several_utf16",
             saved(4, TIT2(encoding=1, text=["Ü1", "Ü2"]),
                   TPE1(encoding=1, text=["Ärtist", "Zweit"]),
                   TCON(encoding=1, text=["Jazz", "CR"]))),
        # The whole genre list, by number, in four files.
        genre_list(0, 47), genre_list(48, 95), genre_list(96, 143), genre_list(144, 191),
        # ID3v2.2, which none of the tools writes: every field, UTF-16 and
        # Latin-1, a picture, genre references.
        Case("bytes_v22", written(tag(2, frame(2, "TT2", utf16("Zwei Punkt Zwei ß"))
                                      + frame(2, "TP1", latin1("Ärtist"))
                                      + frame(2, "TAL", latin1("Album 2.2"))
                                      + frame(2, "TP2", latin1("Band"))
                                      + frame(2, "TYE", latin1("1998"))
                                      + frame(2, "TRK", latin1("2/9"))
                                      + frame(2, "TPA", latin1("1/1"))
                                      + frame(2, "TCO", latin1("(8)(17)"))
                                      + frame(2, "COM", comment(0, b"nld", "", "Opmerking"))
                                      + picture(2, 256)))),
        # UTF-16 with a big-endian BOM, in the text and the comment.
        Case("bytes_v23_utf16_big_endian_bom",
             written(tag(3, frame(3, "TIT2", utf16("Große Å", big_endian=True))
                         + frame(3, "TPE1", utf16("Little ö"))
                         + frame(3, "COMM", comment(1, b"ita", "", "Sì")) + pic23))),
        # Unsynchronisation: a v2.3 tag as a whole, its last frame ending in
        # 0xFF before the padding; v2.4 frames one by one, with and without a
        # data length indicator; a v2.4 tag whose header flag covers all frames.
        Case("bytes_v23_unsync",
             written(tag(3, unsync(frame(3, "TIT2", latin1("ÿà Sync")) + pic23
                                   + frame(3, "COMM", comment(0, b"spa", "", "Nota ÿ"))
                                   + frame(3, "TPE1", latin1("Ärtist ÿ"))),
                         flags=0x80, padding=16))),
        Case("bytes_v24_unsync_frames",
             written(tag(4, frame(4, "TIT2", syncsafe(8) + unsync(b"\x00\xff\xe0 Sync"), 0x0003)
                         + frame(4, "TALB", unsync(b"\x00\xff\xff\xff"), 0x0002)
                         + frame(4, "TPE1", utf8("Plain"))))),
        Case("bytes_v24_unsync_tag",
             written(tag(4, frame(4, "TIT2", unsync(b"\x00\xff\xe0 All"))
                         + frame(4, "APIC", unsync(b"\x00image/jpeg\x00\x03\x00\xff\xd8\xff"))
                         + frame(4, "TPE1", unsync(utf16("ÿ\uffe0"))), flags=0x80))),
        # Extended headers: v2.3 with a CRC, v2.4 with a CRC.
        Case("bytes_v23_extended",
             written(tag(3, struct.pack(">IHI", 10, 0x8000, 32) + b"\x12\x34\x56\x78"
                         + frame(3, "TIT2", latin1("Extended")) + frame(3, "TYER", latin1("1984"))
                         + frame(3, "TCON", latin1("(17)Rock")), flags=0x40))),
        Case("bytes_v24_extended",
             written(tag(4, syncsafe(12) + b"\x01\x20\x05" + bytes(5)
                         + frame(4, "TIT2", utf8("Extended 4"))
                         + frame(4, "TDRC", utf8("2021-05-03")) + frame(4, "TCON", utf8("RX")),
                         flags=0x40))),
        # A 2 MB picture before the text frames.
        Case("bytes_v23_big_picture",
             written(tag(3, picture(3, big) + frame(3, "TIT2", latin1("After the picture"))
                         + frame(3, "TPE1", latin1("Painter")) + frame(3, "TRCK", latin1("7"))
                         + frame(3, "COMM", comment(0, b"eng", "iTunNORM", " 0000 0000"))
                         + frame(3, "COMM", comment(0, b"deu", "", "Bild")), padding=1024))),
        # A v2.4 tag appended after the audio with ID3v1 after it: mutagen reads
        # only the tag at the start, so the fields the appended tag gives
        # (artist, album, genre; ours before ID3v1's) are not compared.
        Case("bytes_appended_v24",
             written(tag(3, frame(3, "TIT2", latin1("Start title"))),
                     appended_tag(frame(4, "TPE1", utf8("End artist"))
                                  + frame(4, "TALB", utf8("End album"))
                                  + frame(4, "TCON", utf8("Jazz"))) + v1),
             ["ID3v2.4-appended", "ID3v1"], unread=["playerArtist", "playerAlbum", "playerGenre"]),
        # v2.4 beside v1 by bytes: the v1 year, comment and track fill the rest.
        Case("bytes_v24_and_v11",
             written(tag(4, frame(4, "TIT2", utf8("V2 title")) + frame(4, "TCON", utf8("Ska"))),
                     id3v1("V1 title", "V1 artist", "", "1966", "V1 short", 17, track=12)),
             ["ID3v1.1"]),
        # Empty values between others, and zeros at the end: before 2.4 the
        # zeros at the end are none, in 2.4 the last ends the last value.
        Case("bytes_v23_empty_values",
             written(tag(3, frame(3, "TIT2", b"\x00One\x00\x00Two\x00\x00")
                         + frame(3, "COMM", b"\x00eng\x00C1\x00\x00C2\x00")))),
        Case("bytes_v24_empty_values",
             written(tag(4, frame(4, "TIT2", b"\x03One\x00\x00Two\x00\x00")
                         + frame(4, "TPE1", b"\x03\x00Lead")))),
        # UTF-16 without a BOM, in each value: read as little-endian.
        Case("bytes_v23_utf16_no_bom",
             written(tag(3, frame(3, "TIT2", b"\x01" + "Hi".encode("utf-16-le") + b"\x00\x00"
                                  + "Yo".encode("utf-16-le"))))),
        # Text after a reference: kept as written beside the reference's name.
        *[Case(f"mid3v2_genre_{name}", tools(("mid3v2", "-g", text)))
          for name, text in [("refined", "(17)Rock and Roll"), ("spaced", "(17) Rock"),
                             ("twice", "(17)(17)"), ("escaped", "((Live)")]],
        # ID3v1 text with spaces around it.
        Case("bytes_v1_spaces",
             written(after=id3v1("  Spaced  ", " Artist", "Album ", "1999", " note ", 8)),
             ["ID3v1"]),
    ]


# Encoding, tagging, reading.

def encode(folder):
    """A second of tone as MP3, without tags."""
    path = os.path.join(folder, "tone.mp3")
    if shutil.which("lame"):
        wav = os.path.join(folder, "tone.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * k
                                                                              / RATE)))
                                   for k in range(RATE)))
        command = ["lame", "--silent", "-b", "64", wav, path]
    else:
        command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:duration=1", "-ac", "1", "-b:a", "64k",
                   "-id3v2_version", "0", "-write_id3v1", "0", "-map_metadata", "-1", path]
    subprocess.run(command, check=True)
    return path


def peer(path):
    """The player fields as mutagen reads them."""
    try:
        tags = ID3(path)
    except ID3NoHeaderError:
        tags = None
    fields = {}

    def get(fid):
        return tags.get(fid) if tags is not None else None

    for field, fid in TEXT_FIELDS.items():
        f = get(fid)
        fields[field] = "; ".join(str(v) for v in f.text) if f is not None and f.text else None
    date = get("TDRC")
    # The year as written: the date's text before its first "-".
    year = date.text[0].text.split("-")[0] if date is not None and date.text else None
    fields["playerYear"] = year or None
    genre = get("TCON")
    names = list(genre.genres) if genre is not None else []
    fields["playerGenre"] = "; ".join(names) or None
    # The first comment without a description; else the one mutagen makes
    # of an ID3v1 comment.
    comments = tags.getall("COMM") if tags is not None else []
    plain = ([c for c in comments if c.desc == ""]
             or [c for c in comments if c.desc == "ID3v1 Comment"])
    fields["playerComment"] = "; ".join(plain[0].text) if plain else None
    fields["coverArt"] = bool(tags is not None and tags.getall("APIC"))
    version = tags.version if tags is not None else None
    fields["tagVersions"] = [V2_WORDS[version[1]]] if version and version[0] == 2 else []
    return fields


def differing(ours, theirs):
    """Both values; of two lists of the same length, the first values that differ."""
    if isinstance(ours, str) and isinstance(theirs, str):
        mine, peers = ours.split("; "), theirs.split("; ")
        if len(mine) == len(peers) > 1:
            k = next(k for k, (a, b) in enumerate(zip(mine, peers)) if a != b)
            return f"value {k + 1} of {len(mine)}: ours {mine[k]!r}, mutagen {peers[k]!r}"
    return f"ours {ours!r}, mutagen {theirs!r}"


def main():
    if len(sys.argv) != 2:
        print("usage: player_tags_peers_test.py TOOL", file=sys.stderr)
        return 2
    tool = sys.argv[1]
    missing = [t for t in ("id3v2", "eyeD3", "mid3v2") if shutil.which(t) is None]
    if shutil.which("lame") is None and shutil.which("ffmpeg") is None:
        missing.append("lame or ffmpeg")
    if ID3 is None:
        missing.append("mutagen")
    if missing:
        print(f"player_tags_peers: skipped: {', '.join(missing)} not installed "
              "(scripts/setup.sh --test installs them)")
        return 77

    disagreements = []
    with tempfile.TemporaryDirectory(prefix="tolvanex-player-tags-") as work:
        tone = encode(work)
        cover = os.path.join(work, "cover.jpg")
        with open(cover, "wb") as f:
            f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(200))
        folder = os.path.join(work, "library")
        os.mkdir(folder)
        all_cases = cases(cover)

        def make(case):
            path = os.path.join(folder, case.name + ".mp3")
            shutil.copyfile(tone, path)
            case.make(path)
            return path

        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            paths = list(pool.map(make, all_cases))

        index = os.path.join(work, "index.jsonl")
        run = subprocess.run([tool, "-q", "--index", index, folder], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(f"FAIL {tool} exited {run.returncode}: {run.stdout.strip()}")
            return 1
        with open(index, encoding="utf-8") as f:
            ours = {os.path.basename(r["input"]): r for r in map(json.loads, f)}

        for case, path in zip(all_cases, paths):
            record = ours.get(os.path.basename(path))
            if record is None:
                disagreements.append(f"{case.name}: not in the index")
                continue
            theirs = peer(path)
            theirs["tagVersions"] += case.words
            for field in FIELDS:
                if field in case.unread:
                    continue
                if record.get(field) != theirs[field]:
                    disagreements.append(f"{case.name}: {field}: "
                                         + differing(record.get(field), theirs[field]))

    for line in disagreements:
        print(f"FAIL {line}")
    print(f"{len(all_cases)} files, {len(disagreements)} disagreements")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
