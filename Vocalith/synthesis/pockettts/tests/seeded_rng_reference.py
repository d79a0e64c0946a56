#!/usr/bin/env python3
"""SplitMix64 seeding and xoshiro256** in plain integers, the reference of SeededRNG.

Usage: seeded_rng_reference.py next <seed> <count>       one next() per line
       seeded_rng_reference.py unit <seed> <count>       one [0, 1] draw per line (float32 bits in hex)
       seeded_rng_reference.py noise <seed> <count>      the flow decoder's noise at temperature 0.7, one
                                                         value per line, in NumPy float32 (32 per frame)
"""
import struct
import sys

M = (1 << 64) - 1


def splitmix_mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & M


class Xoshiro:
    def __init__(self, seed):
        self.s = [splitmix_mix((seed + k * 0x9E3779B97F4A7C15) & M) for k in (1, 2, 3, 4)]

    def next(self):
        s = self.s
        result = (rotl((s[1] * 5) & M, 7) * 9) & M
        t = (s[1] << 17) & M
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result

    def below(self, n):
        m = (self.next() & 0xFFFFFFFF) * n
        if (m & 0xFFFFFFFF) < n:
            t = ((1 << 32) - n) % n
            while (m & 0xFFFFFFFF) < t:
                m = (self.next() & 0xFFFFFFFF) * n
        return m >> 32


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def unit(rng):
    k = rng.below((1 << 24) + 1)
    if k == 1 << 24:
        return 1.0
    # (b - a) * (k * 2^-24) + a with a = 0, b = 1: exact in single precision.
    return f32(f32(k * 2.0 ** -24) * 1.0 + 0.0)


def noise(rng, temperature):
    import numpy as np

    eps = np.float32(np.finfo(np.float32).smallest_subnormal)
    two_pi = np.frombuffer(struct.pack("<I", 0x40C90FDA), dtype=np.float32)[0]
    s = np.sqrt(np.float32(temperature))
    k = rng.below((1 << 24) + 1)
    u1 = np.float32(1.0) if k == 1 << 24 else np.float32(np.float32(k * 2.0 ** -24) + eps)
    u2 = np.float32(unit(rng))
    radius = np.sqrt(np.float32(-2.0) * np.log(u1))
    return s * (radius * np.cos(two_pi * u2))


def main():
    mode, seed, count = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3])
    rng = Xoshiro(seed)
    out = []
    for _ in range(count):
        if mode == "noise":
            out.append(repr(float(noise(rng, 0.7))))
        elif mode == "next":
            out.append(str(rng.next()))
        else:
            out.append(struct.pack("<f", unit(rng)).hex())
    print("\n".join(out))


if __name__ == "__main__":
    main()
