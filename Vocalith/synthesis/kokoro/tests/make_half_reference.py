#!/usr/bin/python3
"""Reference for the half-precision conversion: NumPy's astype(float16) of a million random float
bit patterns (every exponent, subnormals, infinities and NaNs with payloads among them) and of the
special values, written as <count:u32> <float bits:u32 x count> <half bits:u16 x count>, little-endian."""
import sys

import numpy as np

rng = np.random.default_rng(20261217)
randomBits = rng.integers(0, 2**32, size=1_000_000, dtype=np.uint64).astype(np.uint32)

def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])

specials = [
    0x00000000, 0x80000000,  # zeros
    0x7F800000, 0xFF800000,  # infinities
    0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF800001, 0x7FA00000, 0x7FFFFFFF, 0x7F802000, 0x7F801FFF,  # NaNs
    0x00000001, 0x807FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF,  # float extremes
]
for value in [65504.0, 65519.0, 65519.996, 65520.0, 65536.0, -65520.0, 2.0**-14, 2.0**-24, 2.0**-25,
              3 * 2.0**-26, 2.0**-26, 1.0, -2.5, 0.5, 1.0 + 2.0**-11, 1.0 + 3 * 2.0**-11, 2048.0 + 1.0,
              2048.0 + 3.0, 0.1, -0.1, 1e-8, -1e-8, 6.1e-5, 3.0e38]:
    specials.append(bits(value))
    specials.append(bits(value) + 1)
    specials.append(bits(value) - 1)
# Every tie and both neighbours between consecutive halves of one binade.
for h in range(0x3C00, 0x3C20):
    lo = np.array([h], dtype=np.uint16).view(np.float16).astype(np.float32)[0]
    hi = np.array([h + 1], dtype=np.uint16).view(np.float16).astype(np.float32)[0]
    mid = bits((float(lo) + float(hi)) / 2)
    specials += [mid - 1, mid, mid + 1]

floats = np.concatenate([randomBits, np.array(specials, dtype=np.uint64).astype(np.uint32)]).view(np.float32)
with np.errstate(over="ignore", invalid="ignore"):
    halves = floats.astype(np.float16)
with open(sys.argv[1], "wb") as out:
    out.write(np.array([floats.size], dtype="<u4").tobytes())
    out.write(floats.view(np.uint32).astype("<u4").tobytes())
    out.write(halves.view(np.uint16).astype("<u2").tobytes())
