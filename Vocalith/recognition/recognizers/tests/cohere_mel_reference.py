#!/usr/bin/python3
"""NumPy/SciPy reference of the Cohere front end, for its tests and benchmark.

  cohere_mel_reference.py <sampleRate> <winLength> <hopLength> <nMels> <fMin> <fMax> <preemph>
                          <magPower> <logZeroGuard> <cmvnEpsilon> <audio.f32> <mel.out> [repeats]

Reads float32 samples, writes the float32 [nMels, frames] matrix band after band and prints the
valid frame count and the CPU seconds one computation took (the best of `repeats`): the process's
CPU time, as the benchmark counts its own, so that waits on a busy machine count for neither.
"""
import sys
import time

import numpy as np
import scipy.fft

F32 = np.float32


def hz_to_mel(f):
    f = F32(f)
    return f / F32(66.666664) if f < 1000 else F32(15) + F32(np.log(f / F32(1000))) / F32(0.068751775)


def mel_to_hz(m):
    m = F32(m)
    return F32(66.666664) * m if m < 15 else F32(1000) * F32(np.exp((m - F32(15)) * F32(0.068751775)))


def tables(sr, win, n_mels, fmin, fmax):
    n_fft = 1
    while n_fft < win:
        n_fft *= 2
    n = np.arange(win, dtype=F32)
    window = F32(0.5) * (F32(1) - np.cos(F32(6.2831855) * n / F32(win - 1)))
    padded = np.zeros(n_fft, dtype=F32)
    padded[(n_fft - win) // 2:(n_fft - win) // 2 + win] = window
    bins = n_fft // 2 + 1
    freqs = F32(sr) * np.arange(bins, dtype=F32) / F32(n_fft)
    lo, hi = hz_to_mel(fmin), hz_to_mel(fmax)
    points = [mel_to_hz(lo + F32(i) * (hi - lo) / F32(n_mels + 1)) for i in range(n_mels + 2)]
    fb = np.zeros((n_mels, bins), dtype=F32)
    for m in range(n_mels):
        left, centre, right = points[m], points[m + 1], points[m + 2]
        lower = max(centre - left, F32(1e-10))
        upper = max(right - centre, F32(1e-10))
        for k in range(bins):
            f = freqs[k]
            if left <= f <= right:
                fb[m, k] = (f - left) / lower if f <= centre else (right - f) / upper
        fb[m] *= F32(2e10) if right - left <= F32(1e-10) else F32(2) / (right - left)
    return n_fft, padded, fb


def compute(audio, sr, win, hop, n_mels, fmin, fmax, preemph, power, guard, eps, prepared):
    n_fft, window, fb = prepared
    x = audio.astype(F32)
    if preemph != 0 and len(x) >= 2:
        x = np.concatenate(([x[0]], x[1:] - F32(preemph) * x[:-1])).astype(F32)
    pad = n_fft // 2
    x = np.concatenate((np.zeros(pad, F32), x, np.zeros(pad, F32)))
    frames = (len(x) - n_fft) // hop + 1
    mel = np.empty((n_mels, frames), dtype=F32)
    block = 8192
    for first in range(0, frames, block):
        count = min(block, frames - first)
        view = np.lib.stride_tricks.as_strided(x[first * hop:], shape=(count, n_fft),
                                               strides=(x.strides[0] * hop, x.strides[0]))
        spectrum = scipy.fft.rfft(view * window, axis=1, workers=1)
        magnitude = np.abs(spectrum).astype(F32)
        p = magnitude * magnitude if power == 2 else magnitude ** F32(power)
        mel[:, first:first + count] = np.log(F32(guard) + fb @ p.T)
    valid = len(audio) // hop
    if valid >= 2:
        v = mel[:, :valid].astype(np.float64)
        mean = v.mean(axis=1, keepdims=True)
        std = np.sqrt(((v - mean) ** 2).sum(axis=1, keepdims=True) / (valid - 1))
        std[~np.isfinite(std)] = 0
        mel[:, :valid] = ((v - mean) / (std + eps)).astype(F32)
    mel[:, valid:] = 0
    return mel, valid


def main(argv):
    sr, win, hop, n_mels = (int(a) for a in argv[1:5])
    fmin, fmax, preemph, power, guard, eps = (float(a) for a in argv[5:11])
    audio = np.fromfile(argv[11], dtype=F32)
    repeats = int(argv[13]) if len(argv) > 13 else 1
    prepared = tables(sr, win, n_mels, fmin, fmax)
    best = None
    for _ in range(repeats):
        start = time.process_time()
        mel, valid = compute(audio, sr, win, hop, n_mels, fmin, fmax, preemph, power, guard, eps, prepared)
        seconds = time.process_time() - start
        best = seconds if best is None else min(best, seconds)
    mel.tofile(argv[12])
    print(valid, f"{best:.6f}")


if __name__ == "__main__":
    main(sys.argv)
