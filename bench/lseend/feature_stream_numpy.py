"""The LS-EEND feature recipe in NumPy, for bench_lseend's comparison: log-mel frames of 16 kHz
audio (FFT 512, hop 160, periodic Hann window of 400, 16 Slaney mel bands, energies clamped at
1e-10, natural log), times log10(e), less the running mean of the frames so far. Reads raw
little-endian float32 samples from the file given, works through them a minute at a time and
prints the seconds it took.

Usage: feature_stream_numpy.py SAMPLES.f32
"""
import sys
import time

import numpy as np

N, H, W, M, RATE = 512, 160, 400, 16, 16000


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    lin = 1000.0 / (200.0 / 3.0)
    return np.where(f >= 1000.0, lin + np.log(np.maximum(f, 1e-9) / 1000.0) / (np.log(6.4) / 27.0), f / (200.0 / 3.0))


def mel_to_hz(m):
    lin = 1000.0 / (200.0 / 3.0)
    return np.where(m >= lin, 1000.0 * np.exp((np.log(6.4) / 27.0) * (m - lin)), m * (200.0 / 3.0))


def filterbank():
    hz = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(RATE / 2), M + 2))
    bins = np.linspace(0, RATE / 2, N // 2 + 1)
    fb = np.zeros((M, N // 2 + 1), dtype=np.float32)
    for i in range(M):
        lo, c, hi = hz[i], hz[i + 1], hz[i + 2]
        fb[i] = np.maximum(0, np.minimum((bins - lo) / (c - lo), (hi - bins) / (hi - c))) * 2 / (hi - lo)
    return fb


def main():
    audio = np.fromfile(sys.argv[1], dtype=np.float32)
    start = time.perf_counter()
    fb = filterbank().T
    window = np.zeros(N, dtype=np.float32)
    window[(N - W) // 2:(N - W) // 2 + W] = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(W) / W)
    padded = np.concatenate([np.zeros(N // 2, np.float32), audio, np.zeros(N // 2, np.float32)])
    total = (len(padded) - N) // H + 1
    mean = np.zeros(M, np.float64)
    count = 0
    step = 60 * RATE // H
    for first in range(0, total, step):
        frames = min(step, total - first)
        view = np.lib.stride_tricks.as_strided(padded[first * H:], shape=(frames, N),
                                               strides=(H * 4, 4))
        power = np.abs(np.fft.rfft(view * window, axis=1)) ** 2
        logmel = np.log(np.maximum(power.astype(np.float32) @ fb, 1e-10)) * np.float32(0.4342945)
        sums = np.cumsum(logmel, axis=0, dtype=np.float64) + mean * count
        counts = count + np.arange(1, frames + 1)[:, None]
        running = sums / counts
        normalised = logmel - running.astype(np.float32)
        mean = running[-1]
        count += frames
        normalised.sum()
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
