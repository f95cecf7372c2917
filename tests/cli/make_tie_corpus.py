#!/usr/bin/env python3
"""make_tie_corpus.py SAMPLE DIR: writes into DIR copies of SAMPLE (a
128 kbps, 44.1 kHz file with no tags) grown with zeros to every size from
100000 to 3000000 bytes whose file bit rate or data rate is an exact
decimal tie at two places. A figure rounded one step too many or too few
prints differently there. The copies are sparse."""
import os
import shutil
import sys
from math import gcd

SAMPLE_RATE = 44100
KBPS = 128
SAMPLES_PER_FRAME = 1152


def is_half(numerator, denominator):
    """Whether numerator / denominator is a whole number and a half."""
    return denominator // gcd(numerator, denominator) == 2


def ties():
    for size in range(100000, 3000000):
        frames = size * 8 * SAMPLE_RATE // (KBPS * 1000 * SAMPLES_PER_FRAME)
        samples = frames * SAMPLES_PER_FRAME
        # Hundredths of kbps: size * 8 / (samples / rate * 1000), times 100.
        bit_rate = is_half(size * 8 * SAMPLE_RATE * 100, samples * 1000)
        # Hundredths of KB/s: size / 1024 / (samples / rate), times 100.
        data_rate = is_half(size * SAMPLE_RATE * 100, samples * 1024)
        if bit_rate or data_rate:
            yield size


def main():
    sample, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    count = 0
    for size in ties():
        name = os.path.join(folder, f"t{size}.mp3")
        shutil.copyfile(sample, name)
        os.truncate(name, size)
        count += 1
    print(f"{count} files")


if __name__ == "__main__":
    main()
