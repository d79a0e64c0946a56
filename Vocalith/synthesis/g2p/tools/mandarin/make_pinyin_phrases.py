#!/usr/bin/python3
"""pinyin_phrases.bin from terra-pinyin's terra_pinyin.dict.yaml: every entry of two or more
characters, its key turned from traditional to simplified characters by OpenCC (t2s.json), its
digit-tone syllables turned into tone marks; where a key has several readings, the one of highest
weight (a missing weight is 100 %), the first on a tie. 兒 is written "r5" there: it becomes "er".

usage: make_pinyin_phrases.py terra_pinyin.dict.yaml opencc out.bin
"""

import subprocess
import sys

from pinyin_tables import phrase_record, tone_marked


def weight(column):
    if not column:
        return 100.0
    return float(column[:-1]) if column.endswith("%") else float(column)


def entries(source):
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    body = lines[lines.index("...") + 1 :]
    for line in body:
        if not line or line.startswith("#"):
            continue
        columns = line.split("\t")
        if len(columns) < 2 or len(columns[0]) < 2:
            continue
        yield columns[0], columns[1].split(), weight(columns[2] if len(columns) > 2 else "")


def simplified(keys, opencc):
    text = "\n".join(keys) + "\n"
    out = subprocess.run([opencc, "-c", "t2s.json"], input=text.encode("utf-8"), capture_output=True, check=True)
    converted = out.stdout.decode("utf-8").split("\n")[: len(keys)]
    if len(converted) != len(keys):
        sys.exit("opencc returned a different number of lines")
    return converted


def main(source, opencc, out):
    rows = list(entries(source))
    keys = simplified([key for key, _, _ in rows], opencc)
    best = {}
    for key, (_, syllables, w) in zip(keys, rows):
        readings = [tone_marked("er5" if s == "r5" else s) for s in syllables]
        if key not in best or w > best[key][0]:
            best[key] = (w, readings)
    with open(out, "wb") as f:
        for key in sorted(best):
            f.write(phrase_record(key, best[key][1]))


if __name__ == "__main__":
    main(*sys.argv[1:])
