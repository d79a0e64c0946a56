#!/usr/bin/python3
"""References of StyleTTS2's reference mel, for its tests and benchmark.

  styletts_mel_reference.py torchaudio|numpy <audio.f32> <mel.f32> [repeats]

Reads float32 samples at 24 kHz and writes the normalised log-mel, band-major (80 rows of F
frames), as float32. torchaudio: its MelSpectrogram (sample rate 16000, 2048/1200/300, 80 HTK
bands, no normalisation, reflect padding, power 2), then (ln(1e-5 + e) + 4) / 4; torchaudio cannot
reflect inputs of 1,024 samples or fewer. numpy: a plain transcription of the same arithmetic that
clamps the reflection of short inputs. Prints the frame count and the best CPU seconds of
`repeats` runs.
"""
import sys
import time

import numpy as np

N_FFT, WIN, HOP, N_MELS, RATE = 2048, 1200, 300, 80, 16000


def numpy_mel(x):
    n, half = len(x), N_FFT // 2
    if n == 0:
        padded = np.zeros(2 * half, dtype=np.float32)
    else:
        left = x[np.minimum(n - 1, half - np.arange(half))]
        right = x[np.maximum(0, n - 2 - np.arange(half))]
        padded = np.concatenate([left, x, right])
    frames = (len(padded) - N_FFT) // HOP + 1
    i = np.arange(WIN, dtype=np.float32)
    window = np.zeros(N_FFT, dtype=np.float32)
    offset = (N_FFT - WIN) // 2
    window[offset:offset + WIN] = np.float32(0.5) * (np.float32(1) - np.cos(np.float32(6.283185) * i / np.float32(WIN)))
    freqs = np.arange(N_FFT // 2 + 1, dtype=np.float32) * np.float32(RATE / N_FFT)
    mel_max = 2595 * np.log10(1 + (RATE / 2) / 700)
    edges = 700 * (10 ** (mel_max * np.arange(N_MELS + 2) / (N_MELS + 1) / 2595) - 1)
    left, centre, right = edges[:-2, None], edges[1:-1, None], edges[2:, None]
    bank = np.maximum(np.minimum((freqs - left) / (centre - left), (right - freqs) / (right - centre)), 0)
    idx = np.arange(frames)[:, None] * HOP + np.arange(N_FFT)[None, :]
    spectrum = np.fft.rfft(padded[idx].astype(np.float64) * window, axis=1)
    power = spectrum.real ** 2 + spectrum.imag ** 2
    energy = bank @ power.T
    return ((np.log(1e-5 + energy) + 4) / 4).astype(np.float32)


def torchaudio_mel(x):
    import torch
    import torchaudio
    torch.set_num_threads(1)
    transform = torchaudio.transforms.MelSpectrogram(
        sample_rate=RATE, n_fft=N_FFT, win_length=WIN, hop_length=HOP, n_mels=N_MELS, f_min=0.0,
        f_max=None, power=2.0, center=True, pad_mode="reflect", norm=None, mel_scale="htk")
    with torch.no_grad():
        mel = transform(torch.from_numpy(x))
        return ((torch.log(1e-5 + mel) + 4) / 4).numpy().astype(np.float32)


def main():
    mode, source, target = sys.argv[1:4]
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    x = np.fromfile(source, dtype=np.float32)
    compute = torchaudio_mel if mode == "torchaudio" else numpy_mel
    best = None
    for _ in range(repeats):
        start = time.process_time()
        mel = compute(x)
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    mel.tofile(target)
    print(mel.shape[1], best)


main()
