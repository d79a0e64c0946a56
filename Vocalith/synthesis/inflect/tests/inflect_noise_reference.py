#!/usr/bin/python3
"""Inflect's noise in NumPy float32, written here independently of the C++ generator: SplitMix64
(the states are seed + k x increment, so they are computed at once), 24-bit uniforms in (0, 1], and
Box-Muller pairs (cosine first, then sine), all in float32. Prints, per seed, the uniforms and the Gaussians as
float32 bit patterns in hex.

Usage: inflect_noise_reference.py COUNT SEED...
"""
import sys

import numpy as np

INCREMENT = np.uint64(0x9E3779B97F4A7C15)


def uniforms(seed, count):
    seed = np.uint64(seed) if seed else INCREMENT
    with np.errstate(over="ignore"):
        steps = np.arange(1, count + 1, dtype=np.uint64)
        z = seed + steps * INCREMENT
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return ((z >> np.uint64(40)) + np.uint64(1)).astype(np.float32) / np.float32(16777216.0)


def rounded(function, x):
    """A single-precision function correctly rounded: computed in double, rounded once. NumPy's
    own float32 kernels trade up to a few ulp for speed, which would hide the generator's error."""
    return function(x.astype(np.float64)).astype(np.float32)


def gaussians(seed, count):
    u = uniforms(seed, 2 * ((count + 1) // 2))
    rho = np.sqrt(np.float32(-2.0) * rounded(np.log, u[0::2]))
    theta = u[1::2] * np.float32(6.2831855)
    out = np.empty(u.shape[0], dtype=np.float32)
    out[0::2] = rho * rounded(np.cos, theta)
    out[1::2] = rho * rounded(np.sin, theta)
    return out[:count]


def main():
    count = int(sys.argv[1])
    for text in sys.argv[2:]:
        seed = int(text, 0)
        for label, values in (("u", uniforms(seed, count)), ("g", gaussians(seed, count))):
            print(label, text, " ".join("%08x" % v for v in values.view(np.uint32)))


if __name__ == "__main__":
    main()
