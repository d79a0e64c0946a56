#!/usr/bin/python3
"""pinyin_single.bin from go-pinyin's pinyin_dict.go (lines such as `0x4E2D: "zhōng,zhòng",`):
every code point with its tone-marked readings, the first being the default, in code point order.

usage: make_pinyin_single.py pinyin_dict.go out.bin
"""

import re
import sys
import unicodedata

from pinyin_tables import single_record

ENTRY = re.compile(r'^\s*0x([0-9A-Fa-f]+):\s*"([^"]*)",\s*$')


def main(source, out):
    table = {}
    with open(source, encoding="utf-8") as f:
        for line in f:
            m = ENTRY.match(line)
            if m:
                readings = [unicodedata.normalize("NFC", r) for r in m.group(2).split(",") if r]
                table[int(m.group(1), 16)] = readings
    if not table:
        sys.exit(f"{source}: no readings found")
    with open(out, "wb") as f:
        for code_point in sorted(table):
            f.write(single_record(code_point, table[code_point]))


if __name__ == "__main__":
    main(*sys.argv[1:])
