#!/usr/bin/python3
"""Writes the Mandarin word segmenter's three tables ("jieba_hmm_start.bin", "jieba_hmm_trans.bin",
"jieba_hmm_emit.bin") from Debian's python3-jieba HMM, and optionally the segmenter's reference
cases: random strings with jieba's own cut of each.

usage: make_jieba_tables.py OUT_DIR [REFERENCE_FILE COUNT]

The tables are test data (jieba is MIT-licensed), written into the build tree, never committed.
jieba marks what never happens with -3.14e100, which no float holds: a missing emission becomes
-3.14e38 (what the segmenter uses for an unknown character) and a move never taken -inf.

The reference file holds one case per line: the input, a tab, then jieba's words joined by single
spaces. Lines starting "#han" hold strings of the characters every state emits (the segmenter must
agree on all of them); lines starting "#mixed" strings of any characters (ties may differ).
"""

import math
import os
import random
import struct
import sys

from jieba import finalseg
from jieba.finalseg import prob_emit, prob_start, prob_trans

STATES = "BMES"  # begin, middle, end, single: the segmenter's raw-value order
MISSING = -3.14e100
MISSING_EMISSION = -3.14e38


def as_float(value, missing):
    return missing if value <= MISSING else value


def write_tables(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    start = prob_start.P
    trans = prob_trans.P
    emit = prob_emit.P
    with open(os.path.join(out_dir, "jieba_hmm_start.bin"), "wb") as f:
        for s in STATES:
            f.write(struct.pack("<f", as_float(start.get(s, MISSING), -math.inf)))
    with open(os.path.join(out_dir, "jieba_hmm_trans.bin"), "wb") as f:
        for a in STATES:
            for b in STATES:
                f.write(struct.pack("<f", as_float(trans.get(a, {}).get(b, MISSING), -math.inf)))
    characters = sorted(set().union(*(emit[s].keys() for s in STATES)), key=ord)
    with open(os.path.join(out_dir, "jieba_hmm_emit.bin"), "wb") as f:
        for c in characters:
            row = [as_float(emit[s].get(c, MISSING), MISSING_EMISSION) for s in STATES]
            f.write(struct.pack("<I4f", ord(c), *row))
    return characters


def write_reference(path, count, characters):
    emit = prob_emit.P
    everywhere = [c for c in characters if all(c in emit[s] for s in STATES)]
    # Characters outside every table and beside it: jieba decodes unknown Han characters too.
    others = characters + [chr(c) for c in range(0x9F00, 0x9FD6)]
    rng = random.Random(20241)
    with open(path, "w", encoding="utf-8") as f:
        f.write("# %d characters emitted by every state\n" % len(everywhere))
        for label, pool in (("han", everywhere), ("mixed", others)):
            for _ in range(count):
                text = "".join(rng.choice(pool) for _ in range(rng.randint(2, 30)))
                f.write("#%s\t%s\t%s\n" % (label, text, " ".join(finalseg.cut(text))))


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    characters = write_tables(sys.argv[1])
    if len(sys.argv) == 4:
        write_reference(sys.argv[2], int(sys.argv[3]), characters)


if __name__ == "__main__":
    main()
