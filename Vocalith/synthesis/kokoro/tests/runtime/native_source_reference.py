#!/usr/bin/env python3
"""NumPy transcription of the fast vocoder's harmonic source and source features, the reference
the native code is checked against: float32 throughout, the running phase sum in float64.

Usage: native_source_reference.py PARAMS.json F0.f32 WAVE_OUT.f32 FEATURES_OUT.f32 [REPEAT]
REPEAT > 0 times that many runs after one warm-up run and prints "seconds <fastest>".
"""
import json
import sys
import time

import numpy as np

f32 = np.float32


def harmonic_source(f0, weights, bias):
    m = f0.size
    length = m * 300
    acc = np.full(length, bias, dtype=f32)
    voiced = (f0 > f32(10.0)).astype(f32)
    noise = (voiced * f32(0.003) + (f32(1.0) - voiced) * f32(0.033333335)) * f32(0.01)
    t = np.arange(length, dtype=f32)
    x = (t + f32(0.5)) * f32(0.0033333334) - f32(0.5)
    x = np.minimum(x, f32(m - 1))
    x = np.maximum(x, f32(0.0))
    i0 = x.astype(np.int64)
    i1 = np.minimum(i0 + 1, m - 1)
    frac = x - i0.astype(f32)
    voiced_t = np.repeat(voiced, 300)
    noise_t = np.repeat(noise, 300)
    for h in range(1, 10):
        r = (f0 * f32(h)) / f32(24000.0)
        s = np.zeros(m, dtype=f32)
        for _ in range(300):
            s += r
        s = s / f32(300.0)
        c = np.cumsum(s.astype(np.float64))
        p = (c.astype(f32) * f32(6.2831855)) * f32(300.0)
        u = (f32(1.0) - frac) * p[i0] + frac * p[i1]
        sine = np.sin(u)
        acc = acc + weights[h - 1] * (noise_t + voiced_t * (sine * f32(0.1)))
    return np.tanh(acc)


def source_features(x, real, imag):
    length = x.size
    frames = length // 5 + 1
    p = np.concatenate([np.full(10, x[0], dtype=f32), x, np.full(10, x[-1], dtype=f32)])
    idx = 5 * np.arange(frames)[None, :] + np.arange(20)[:, None]
    framed = p[idx]
    w = np.concatenate([real.reshape(11, 20), imag.reshape(11, 20)]).astype(f32)
    c = w @ framed
    re = c[:11]
    im = c[11:].copy()
    im[0] = 0
    im[10] = 0
    mag = np.sqrt(re * re + im * im + f32(1e-14))
    phase = np.arctan2(im, re)
    return np.concatenate([mag, phase]).astype(f32)


def main():
    params = json.load(open(sys.argv[1]))
    weights = np.array(params["linear_weights"], dtype=f32)
    bias = f32(params["linear_bias"])
    real = np.array(params["real_basis"], dtype=f32)
    imag = np.array(params["imag_basis"], dtype=f32)
    f0 = np.fromfile(sys.argv[2], dtype=f32)
    repeat = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    wave = harmonic_source(f0, weights, bias)
    features = source_features(wave, real, imag)
    if repeat > 0:
        best = float("inf")
        for _ in range(repeat):
            start = time.perf_counter()
            features = source_features(harmonic_source(f0, weights, bias), real, imag)
            best = min(best, time.perf_counter() - start)
        print("seconds", best)
    wave.astype(f32).tofile(sys.argv[3])
    features.tofile(sys.argv[4])


if __name__ == "__main__":
    main()
