#!/usr/bin/python3
"""Reference outputs of the synthesis post-processing passes by scipy.signal.lfilter in float32.

Usage: lfilter_reference.py <input.f32> <output folder> <sample rate>
Writes rumble.f32, deess.f32, smooth.f32 and chain.f32: the input (raw little-endian float32)
through the high-pass at 80 Hz, the high shelf at 6 kHz and -6 dB, the low-pass at 10 kHz, and the
three in a row. The initial states give the passes' own recurrences: the high-pass starts from an
output of 0 with x[0] as the previous input and keeps x[0]; the low-pass starts from x[0] and
keeps it; the shelf starts from zero state.
"""
import sys

import numpy as np
from scipy.signal import lfilter

f = np.float32
TURN = f(6.283185)


def high_pass(x, rate, cutoff):
    if len(x) < 2:
        return x.copy()
    rc = f(1) / (TURN * f(cutoff))
    dt = f(1) / f(rate)
    alpha = rc / (rc + dt)
    b = np.array([alpha, -alpha], dtype=f)
    a = np.array([1, -alpha], dtype=f)
    y, _ = lfilter(b, a, x[1:], zi=np.array([-alpha * x[0]], dtype=f))
    return np.concatenate([x[:1], y.astype(f)])


def low_pass(x, rate, cutoff):
    if len(x) < 2:
        return x.copy()
    rc = f(1) / (TURN * f(cutoff))
    dt = f(1) / f(rate)
    alpha = dt / (dt + rc)
    b = np.array([alpha], dtype=f)
    a = np.array([1, -(f(1) - alpha)], dtype=f)
    y, _ = lfilter(b, a, x[1:], zi=np.array([(f(1) - alpha) * x[0]], dtype=f))
    return np.concatenate([x[:1], y.astype(f)])


def high_shelf(x, rate, cutoff, db):
    A = f(np.power(f(10), f(db) / f(40)))
    w = TURN * f(cutoff) / f(rate)
    s, c = f(np.sin(w)), f(np.cos(w))
    alpha = s / f(1.414)
    r = f(2) * f(np.sqrt(A)) * alpha
    a0 = (A + 1) - (A - 1) * c + r
    b = np.array([A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c),
                  A * ((A + 1) + (A - 1) * c - r)], dtype=f) / a0
    a = np.array([a0, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r], dtype=f) / a0
    return lfilter(b.astype(f), a.astype(f), x).astype(f)


def main():
    x = np.fromfile(sys.argv[1], dtype='<f4')
    out, rate = sys.argv[2], float(sys.argv[3])
    high_pass(x, rate, 80).tofile(f"{out}/rumble.f32")
    high_shelf(x, rate, 6000, -6).tofile(f"{out}/deess.f32")
    low_pass(x, rate, 10000).tofile(f"{out}/smooth.f32")
    low_pass(high_shelf(high_pass(x, rate, 80), rate, 6000, -6), rate, 10000).tofile(f"{out}/chain.f32")


if __name__ == "__main__":
    main()
