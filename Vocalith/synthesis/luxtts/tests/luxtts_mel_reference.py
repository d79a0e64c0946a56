#!/usr/bin/python3
"""NumPy transcription of LuxTTS's mel front end, for its tests and benchmark.

  luxtts_mel_reference.py <audio.f32> <mel.out> [repeats [float64|float32]]

Reads float32 samples at 24 kHz and writes the frames, frame after frame (100 bands each), as
float64: periodic Hann window (made in single precision as the extractor makes it), HTK mel filterbank without normalisation, reflection padding of 512
samples on each side (clamped for inputs too short to reflect), FFT magnitude, the floor 1e-7 and
the natural logarithm. Prints the frame count and the CPU seconds one computation took (the best
of `repeats`), the process's CPU time as the benchmark counts its own. float32 computes the
window, filterbank and product in single precision (NumPy's FFT stays in double either way).
"""
import sys
import time

import numpy as np

N_FFT, HOP, N_MELS, RATE = 1024, 256, 100, 24000


def tables(dtype):
    # The window as the extractor makes it: single precision, 2 pi written as 6.2831855. Its
    # rounding (up to about 1e-7) leaks the loud bins into every other, so a double-precision
    # window would differ at that level from the extractor by construction.
    i = np.arange(N_FFT, dtype=np.float32)
    window = ((np.float32(1) - np.cos(i * np.float32(6.2831855) / np.float32(N_FFT))) * np.float32(0.5)).astype(dtype)
    fmax = RATE / 2
    mel = 2595 * np.log10(1 + fmax / 700)
    edges = 700 * (10 ** (mel * np.arange(N_MELS + 2) / (N_MELS + 1) / 2595) - 1)
    freqs = fmax * np.arange(N_FFT // 2 + 1) / (N_FFT // 2)
    left, centre, right = edges[:-2, None], edges[1:-1, None], edges[2:, None]
    rising = (freqs - left) / (centre - left)
    falling = (right - freqs) / (right - centre)
    return window, np.maximum(np.minimum(falling, rising), 0).astype(dtype)


def padded(x):
    n, half = len(x), N_FFT // 2
    left = x[np.minimum(n - 1, half - np.arange(half))]
    right = x[np.maximum(0, n - 2 - np.arange(half))]
    return np.concatenate((left, x, right))


def log_mel(x, window, filterbank):
    frames = (len(x) + HOP // 2) // HOP
    if frames == 0:
        return np.zeros((0, N_MELS))
    p = padded(x)
    view = np.lib.stride_tricks.as_strided(p, shape=(frames, N_FFT), strides=(p.strides[0] * HOP, p.strides[0]))
    magnitude = np.abs(np.fft.rfft(view * window, axis=1)).astype(filterbank.dtype)
    return np.log(np.maximum(magnitude @ filterbank.T, filterbank.dtype.type(1e-7)))


def main():
    audio = np.fromfile(sys.argv[1], dtype=np.float32)
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    dtype = np.float32 if len(sys.argv) > 4 and sys.argv[4] == "float32" else np.float64
    x = audio.astype(dtype)
    window, filterbank = tables(dtype)  # made once, as the extractor makes its own
    best = float("inf")
    for _ in range(repeats):
        start = time.process_time()
        mel = log_mel(x, window, filterbank)
        best = min(best, time.process_time() - start)
    mel.astype(np.float64).tofile(sys.argv[2])
    print(len(mel), best)


if __name__ == "__main__":
    main()
