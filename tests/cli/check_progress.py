#!/usr/bin/env python3
"""Checks the progress line in a terminal's byte stream recorded by script(1).

Usage: check_progress.py TYPESCRIPT terminal|file

terminal: the console lines went to the terminal too. The line is drawn at
the start, and after every clearing for other output it is drawn again at
once; the last clearing is for the summary.
file: the console lines went to a file. Nothing on the terminal needed
clearing but the line itself, once, for the summary.
Either way the first figures have no rate: nothing had taken a second yet.
"""
import re
import sys

CLEAR = re.compile(rb"\r +\r")
DRAW = re.compile(rb"\r(\d+)/(\d+) done, (\d+) failed(, \d+ files/s, \d+ s left)? *")
SUMMARY = re.compile(rb"\d+ reports written, \d+ failed in [0-9.]+ s\r?\n")


def main():
    path, mode = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    # script(1) starts its file with a line of its own.
    if data.startswith(b"Script started"):
        data = data[data.index(b"\n") + 1:]
    end = data.find(b"\nScript done")
    if end >= 0:
        data = data[:end + 1]
    problems = []
    segments = CLEAR.split(data)
    if len(segments) < 2:
        problems.append("the line was never cleared for the summary")
    else:
        if not SUMMARY.search(segments[-1]):
            problems.append(f"no summary after the last clearing: {segments[-1]!r}")
        for i, segment in enumerate(segments[:-1]):
            draws = list(DRAW.finditer(segment))
            # Each piece of output ends with the line drawn again.
            if not draws or draws[-1].end() != len(segment):
                problems.append(f"piece {i} does not end with the progress line: {segment[-120:]!r}")
        if mode == "file" and len(segments) != 2:
            problems.append(f"{len(segments) - 1} clearings where only the summary needs one")
        if mode == "terminal" and b"Analyzing MP3 file:" not in data:
            problems.append("no console lines on the terminal")
        if mode == "file" and b"Analyzing MP3 file:" in data:
            problems.append("console lines on the terminal")
    first = DRAW.search(data)
    if first is None:
        problems.append("no progress line")
    elif first.group(4):
        problems.append(f"a rate in the first figures: {first.group(0)!r}")
    elif first.group(1) != b"0":
        problems.append(f"the first figures are not 0 done: {first.group(0)!r}")
    for problem in problems:
        print("progress:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
