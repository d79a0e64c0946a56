#!/usr/bin/env python3
"""Prints the first Gaussian values of the StyleTTS2 noise for a few seeds, from a plain SplitMix64
written here independently, as the float32 bit patterns the tests compare with."""
import math
import struct

M = (1 << 64) - 1
GAMMA = 0x9E3779B97F4A7C15


def splitmix64(state):
    while True:
        state = (state + GAMMA) & M
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
        yield z ^ (z >> 31)


def gaussians(seed, count):
    rng = splitmix64(seed or 0xDEADBEEFCAFEBABE)
    for _ in range(count):
        u1 = (next(rng) >> 11) * 2.0 ** -53 or 2.2250738585072014e-308
        u2 = (next(rng) >> 11) * 2.0 ** -53 or 2.2250738585072014e-308
        value = math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)
        yield struct.unpack("<I", struct.pack("<f", value))[0], value


for seed in (0, 1, 0x0123456789ABCDEF):
    print(hex(seed), ", ".join("0x%08x" % bits for bits, _ in gaussians(seed, 8)))
    print("   ", ", ".join("%.4f" % v for _, v in gaussians(seed, 8)))
