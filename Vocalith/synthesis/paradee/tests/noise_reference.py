"""The Paradee noise in NumPy float32: SplitMix64 draws, 24-bit uniforms in (0, 1], and Box-Muller
pairs (cosine, then sine) with theta = u2 * float32 0x40C90FDA. Every operation gives a float32;
the logarithm, cosine and sine are taken correctly rounded (in float64 on the float32 argument,
rounded once), as NumPy's own float32 forms are up to 4 ulp off.

Usage: noise_reference.py OUTPUT SEED COUNT [SEED COUNT ...]
Writes, per pair of arguments, the uniforms (two per Gaussian pair) then the COUNT values, all
little-endian float32.
"""
import sys

import numpy as np

GOLDEN = np.uint64(0x9E3779B97F4A7C15)
TWO_PI = np.frombuffer(np.uint32(0x40C90FDA).tobytes(), dtype=np.float32)[0]


def uniforms(seed, n):
    state = np.uint64(seed if seed != 0 else int(GOLDEN))
    with np.errstate(over="ignore"):
        x = state + GOLDEN * np.arange(1, n + 1, dtype=np.uint64)
        z = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z = z ^ (z >> np.uint64(31))
    return ((z >> np.uint64(40)) + np.uint64(1)).astype(np.float32) / np.float32(16777216.0)


def single(function, x):
    return function(x.astype(np.float64)).astype(np.float32)


def noise(seed, count):
    pairs = (count + 1) // 2
    u = uniforms(seed, 2 * pairs)
    u1, u2 = u[0::2], u[1::2]
    r = np.sqrt(single(np.log, u1) * np.float32(-2.0))
    theta = u2 * TWO_PI
    values = np.empty(2 * pairs, dtype=np.float32)
    values[0::2] = single(np.cos, theta) * r
    values[1::2] = single(np.sin, theta) * r
    return u, values[:count]


def main():
    args = sys.argv[2:]
    with open(sys.argv[1], "wb") as f:
        for k in range(0, len(args), 2):
            u, values = noise(int(args[k], 0), int(args[k + 1]))
            f.write(u.astype("<f4").tobytes())
            f.write(values.astype("<f4").tobytes())


if __name__ == "__main__":
    main()
