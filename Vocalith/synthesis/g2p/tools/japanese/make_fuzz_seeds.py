#!/usr/bin/python3
"""Writes the seeds of the japanese_dictionary fuzz target from a compiled dictionary folder.

    make_fuzz_seeds.py <dictionary folder> <seed folder>

A seed is four little-endian 32-bit lengths' worth of header (sys.dic, unk.dic and char.bin; the
matrix takes the rest) followed by the files. Besides the dictionary as it is, seeds hold
sys.dic with extreme double-array bases (INT32_MIN and INT32_MAX - 5 at the root and along a
path), which a walk in 32 bits would overflow on.
"""

import os
import struct
import sys


def seed(sys_dic, unk, char, matrix):
    return struct.pack("<III", len(sys_dic), len(unk), len(char)) + sys_dic + unk + char + matrix


def with_base(dic, unit, base):
    out = bytearray(dic)
    struct.pack_into("<i", out, 72 + 8 * unit, base)
    return bytes(out)


def main(source, target):
    files = {}
    for name in ("sys.dic", "unk.dic", "char.bin", "matrix.bin"):
        with open(os.path.join(source, name), "rb") as f:
            files[name] = f.read()
    os.makedirs(target, exist_ok=True)
    s, u, c, m = (files[n] for n in ("sys.dic", "unk.dic", "char.bin", "matrix.bin"))
    seeds = {"valid": seed(s, u, c, m)}
    root = struct.unpack_from("<i", s, 72)[0]
    seeds["root_base_min"] = seed(with_base(s, 0, -2**31), u, c, m)
    seeds["root_base_max"] = seed(with_base(s, 0, 2**31 - 6), u, c, m)
    # The units reached by the first byte of "あ" (0xE3) and the unit after it.
    first = root + 0xE3 + 1
    seeds["path_base_min"] = seed(with_base(s, first, -2**31), u, c, m)
    seeds["path_base_max"] = seed(with_base(s, first, 2**31 - 6), u, c, m)
    seeds["unk_base_min"] = seed(s, with_base(u, 0, -2**31), c, m)
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
