#!/usr/bin/env python3
"""Checks a batch index against the run that wrote it.

Usage: check_index.py [--full-scan] INDEX jsonl|csv STDOUT [REPORT_FOLDER_BASE]

The index is read back with the standard library's JSON or CSV reader. Its
records must be the run's inputs in the order of their console lines; each
failure's error is the last console line of its input; each report's figures,
rounded as the report rounds them, and its texts must be the report's own.
Every input opened has its tags as a player shows them (UTF-8 text or null,
genres as names, the tag versions in their order) and its stream's fields,
failures too: problem words in
their order, a first frame's figures all there or none (then noStream), the
scan that made them ("full" with --full-scan, its durations then exact
wherever a first frame was found, else "headers"), and for a clean stream
the report's sample rate and channels.
"""
import csv
import datetime
import json
import os
import sys

PLAYER = ["playerTitle", "playerArtist", "playerAlbum", "playerAlbumArtist", "playerYear",
          "playerTrack", "playerDisc", "playerGenre", "playerComment", "coverArt", "tagVersions"]
FIELDS = ["input", "report", "result", "error", "fileSize", "modified", "id3v1", "id3v2", "title",
          "artist", "album", "year", "genre"] + PLAYER + ["sampleRate", "channels", "averageBitrate",
          "minimumBitrate", "maximumBitrate", "vbr", "durationSeconds", "totalFrames",
          "totalSamples", "fileBitrate", "dataRate", "streamHeader", "encoder", "bitrateMode",
          "streamFrames", "streamSamples", "streamDurationSeconds", "streamBitrate",
          "durationExact", "encoderDelay", "encoderPadding", "streamProblems", "scan",
          "streamSampleRate", "streamChannels", "streamVersion", "streamLayer"]
INTEGERS = {"result", "fileSize", "sampleRate", "channels", "averageBitrate", "minimumBitrate",
            "maximumBitrate", "totalFrames", "totalSamples", "streamFrames", "streamSamples",
            "encoderDelay", "encoderPadding", "streamSampleRate", "streamChannels", "streamLayer"}
REALS = {"durationSeconds", "fileBitrate", "dataRate", "streamDurationSeconds", "streamBitrate"}
BOOLEANS = {"id3v1", "id3v2", "vbr", "durationExact", "coverArt"}
# A failed input that could be opened has its size, its time, its tags as a
# player shows them and its stream's fields; one that could not, none of them.
EXAMINED = ["fileSize", "modified"]
STREAM = FIELDS[FIELDS.index("streamHeader"):]
OPENED = PLAYER + STREAM
REPORT = [f for f in FIELDS[FIELDS.index("id3v1"):FIELDS.index("streamHeader")] if f not in PLAYER]
TAG_VERSIONS = ["ID3v2.2", "ID3v2.3", "ID3v2.4", "ID3v2.4-appended", "ID3v1", "ID3v1.1"]
PROBLEMS = ["noStream", "leadingJunk", "concatenated", "truncated", "trailingData", "gaps"]
# Where no first frame was found.
FIRST_FRAME = ["streamFrames", "streamSamples", "streamDurationSeconds", "streamBitrate",
               "encoderDelay", "encoderPadding", "streamSampleRate", "streamChannels",
               "streamVersion", "streamLayer"]


def read_jsonl(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n") or not data, "the last record has no line end"
    records = [json.loads(line) for line in data.decode("utf-8").split("\n")[:-1]]
    for record in records:
        for name in REALS:
            # Every figure with decimals is written with a point or an exponent.
            assert record.get(name) is None or isinstance(record[name], float), (name, record)
    return records


def read_csv(path):
    with open(path, "rb") as f:
        assert not f.read(3).startswith(b"\xef\xbb\xbf"), "a byte-order mark"
    records = []
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        reader = csv.DictReader(f)
        assert reader.fieldnames == FIELDS, f"header {reader.fieldnames}"
        for row in reader:
            record = {}
            for name in FIELDS:
                cell = row[name]
                if cell == "":
                    value = None
                elif name in INTEGERS:
                    value = int(cell)
                elif name in REALS:
                    value = float(cell)
                elif name in BOOLEANS:
                    assert cell in ("true", "false"), f"{name}: {cell}"
                    value = cell == "true"
                else:
                    value = cell
                record[name] = value
            # The problems' words joined by one space; an empty cell, none.
            for name in ("streamProblems", "tagVersions"):
                cell = row[name]
                record[name] = cell.split(" ") if cell else []
            examined = record["fileSize"] is not None
            if not examined:
                assert all(row[name] == "" for name in OPENED), f"a stream never opened: {row}"
            if record["result"] == 1:
                assert all(record[name] is None for name in REPORT), f"figures for a failure: {row}"
                kept = FIELDS[:4] + (EXAMINED + OPENED if examined else [])
                record = {name: record[name] for name in kept}
            records.append(record)
    return records


def stream_problems(record, full_scan):
    """What is wrong with the record's stream fields, if anything."""
    problems = []
    scan = "full" if full_scan else "headers"
    if record["scan"] != scan:
        problems.append(f"scan {record['scan']!r}, not {scan!r}")
    if full_scan and record["streamFrames"] is not None and not record["durationExact"]:
        problems.append("a full scan's duration not exact")
    words = record["streamProblems"]
    if not isinstance(words, list) or any(w not in PROBLEMS for w in words):
        return [f"problem words {words!r}"]
    if words != sorted(set(words), key=PROBLEMS.index):
        problems.append(f"problem words out of order or twice: {words}")
    if record["streamVersion"] not in (None, "1", "2", "2.5"):
        problems.append(f"version {record['streamVersion']!r}")
    if record["streamLayer"] not in (None, 1, 2, 3):
        problems.append(f"layer {record['streamLayer']!r}")
    if record["bitrateMode"] not in ("CBR", "ABR", "VBR", "unknown"):
        problems.append(f"bit-rate mode {record['bitrateMode']!r}")
    if record["streamFrames"] is None:
        # No first frame: no figures of it, and no stream.
        if "noStream" not in words:
            problems.append(f"no first frame, yet problems {words}")
        if record["durationExact"] or any(record[name] is not None for name in FIRST_FRAME):
            problems.append("figures of a first frame not found")
    elif any(record[name] is None for name in FIRST_FRAME[:4] + FIRST_FRAME[6:]):
        problems.append("a first frame's figures in part")
    return problems


def tag_problems(record):
    """What is wrong with the record's player tag fields, if anything."""
    problems = []
    for name in PLAYER[:9]:
        value = record[name]
        if value is not None and (not isinstance(value, str) or not value
                                  or len(value.encode("utf-8")) > 1023):
            problems.append(f"{name} {value!r}")
    genre = record["playerGenre"] or ""
    if any(part.strip().isdigit() for part in genre.split("; ")):
        problems.append(f"a genre that is a number: {genre!r}")
    if not isinstance(record["coverArt"], bool):
        problems.append(f"coverArt {record['coverArt']!r}")
    versions = record["tagVersions"]
    if (not isinstance(versions, list) or any(v not in TAG_VERSIONS for v in versions)
            or versions != sorted(set(versions), key=TAG_VERSIONS.index)):
        problems.append(f"tag versions {versions!r}")
    return problems


def text(raw):
    """A report's bytes as the index holds them: UTF-8, or Latin-1 read as such."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def report_values(path):
    values = {}
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            if b":" in line and line[:32].rstrip().endswith(b":"):
                values[line[:32].rstrip()[:-1].decode()] = line[32:]
    return values


def expected_from_report(path):
    v = report_values(path)
    def tag(label):
        raw = v[label]
        return None if raw == b"[Not Set]" else text(raw)
    def first(label):
        return v[label].split(b" ")[0].decode()
    return {
        "fileSize": int(first("File Size")),
        "id3v1": v["ID3v1 Tag Present"] == b"Yes",
        "id3v2": v["ID3v2 Tag Present"] == b"Yes",
        "title": tag("Title"), "artist": tag("Artist"), "album": tag("Album"),
        "year": tag("Year"), "genre": tag("Genre"),
        "sampleRate": int(first("Sample Rate")),
        "channels": int(first("Channels")),
        "averageBitrate": int(first("Average Bitrate")),
        "minimumBitrate": int(first("Minimum Bitrate")),
        "maximumBitrate": int(first("Maximum Bitrate")),
        "vbr": v["Bitrate Type"] == b"Variable (VBR)",
        "durationSeconds": v["Total Duration"].split(b"(")[1].split(b" ")[0].decode(),
        "totalFrames": int(first("Total Frames")),
        "totalSamples": int(first("Total Samples")),
        "fileBitrate": first("Approximate File Bitrate"),
        "dataRate": first("Approximate Data Rate"),
    }


def inputs_of(stdout):
    """Each input's console lines, in the order printed."""
    groups = []
    for line in stdout.decode("utf-8", "surrogateescape").split("\n")[:-1]:
        if line.startswith("Analyzing MP3 file: ") or line.startswith("Error: Cannot open file '"):
            groups.append([line])
        else:
            groups[-1].append(line)
    return groups


def main():
    args = sys.argv[1:]
    full_scan = args[:1] == ["--full-scan"]
    args = args[1:] if full_scan else args
    index, kind, stdout_path = args[:3]
    base = args[3] if len(args) > 3 else "."
    records = read_jsonl(index) if kind == "jsonl" else read_csv(index)
    with open(stdout_path, "rb") as f:
        groups = inputs_of(f.read())
    problems = []
    if len(records) != len(groups):
        problems.append(f"{len(records)} records for {len(groups)} inputs")
    for record, lines in zip(records, groups):
        if list(record)[:4] != FIELDS[:4]:
            problems.append(f"fields {list(record)}")
        shown = lines[0].split(": ", 1)[1] if lines[0].startswith("Analyzing") else lines[0][25:-1]
        if record["input"] != shown:
            problems.append(f"input {record['input']!r}, console line {shown!r}")
        if "modified" in record:
            # The input's own time, to the nanosecond.
            path = os.fsencode(record["input"])
            stamp = os.stat(path).st_mtime_ns
            expected = (datetime.datetime.fromtimestamp(stamp // 10**9, datetime.timezone.utc)
                        .strftime("%Y-%m-%dT%H:%M:%S") + f".{stamp % 10**9:09d}Z")
            if record["modified"] != expected or record["fileSize"] != os.stat(path).st_size:
                problems.append(f"{shown}: modified {record['modified']}, size {record['fileSize']}; "
                                f"the file's {expected}, {os.stat(path).st_size}")
        if record["result"] == 1:
            # The failure line, and after it the reason a report was not written.
            if record["error"] != lines[-1] and not record["error"].startswith(lines[-1] + ": "):
                problems.append(f"{shown}: error {record['error']!r}, console {lines[-1]!r}")
            # Opened: its stream was looked for; never opened: nothing of it.
            fields = FIELDS[:4] + (EXAMINED + OPENED if "fileSize" in record else [])
            if list(record) != fields:
                problems.append(f"{shown}: the fields of a failure {list(record)}")
            elif "fileSize" in record:
                problems += [f"{shown}: {p}" for p in stream_problems(record, full_scan)]
                problems += [f"{shown}: {p}" for p in tag_problems(record)]
            continue
        if record["result"] != 999 or record["error"] is not None or list(record) != FIELDS:
            problems.append(f"{shown}: {record}")
            continue
        problems += [f"{shown}: {p}" for p in stream_problems(record, full_scan)]
        problems += [f"{shown}: {p}" for p in tag_problems(record)]
        expected = expected_from_report(os.path.join(base, record["report"]))
        if not record["streamProblems"]:
            for name in ("sampleRate", "channels"):
                stream_name = "stream" + name[0].upper() + name[1:]
                if record[stream_name] != expected[name]:
                    problems.append(f"{shown}: {stream_name} {record[stream_name]!r}, "
                                    f"report {expected[name]!r}")
        for name, value in expected.items():
            got = record[name]
            if name in ("durationSeconds", "fileBitrate", "dataRate"):
                got = format(got, ".2f")
            if got != value:
                problems.append(f"{shown}: {name} {got!r}, report {value!r}")
    for problem in problems:
        print("index:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
