#!/usr/bin/python3
"""NumPy transcription of the host work of a LuxTTS synthesis over zero-cost stand-ins, for the
benchmark's 60-second row.

  luxtts_host_reference.py <prompt.f32> <rate> <request.json> <rounds>

The prompt is brought to 24 kHz, the text planned into balanced spans, and every pass does what
the engine does around its models: cap and loudness, the mel front end, the encoder's inputs and
the read of its rows, the conditioning, the seeded noise, four anchored Euler steps with the
decoder's inputs and output rows (the zero-cost decoder's velocity is zero), the vocoder's input,
the output's clip and loudness, the speech runs and pause count, the trim and crossfade, and the
next span's prompt at 24 kHz. Resampling is a windowed-sinc low-pass and decimation (48 to
24 kHz) and linear interpolation (the first prompt), cheaper than the engine's converter. Prints
the CPU seconds of the best round and the samples made.
"""
import json
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "Vocalith", "synthesis", "luxtts", "tests"))
from luxtts_mel_reference import log_mel, tables  # noqa: E402
from luxtts_synth_reference import append_crossfaded, balanced_spans, speech_runs  # noqa: E402

f32 = np.float32
WIDTH, FRAMES, SLOTS = 100, 1024, 256
WINDOW, FILTERBANK = tables(np.float32)
TAPS = np.sinc(np.arange(-16, 16) / 2) * np.hanning(32) / 2
WAVE = (0.5 * np.sin(0.05 * np.arange(555 * 512, dtype=f32))).astype(f32)


def noise(seed, count):
    k = np.arange(1, 2 * count + 1, dtype=np.uint64)
    with np.errstate(over="ignore"):
        z = np.uint64(seed if seed else 0xDEADBEEFCAFEBABE) + k * np.uint64(0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z = z ^ (z >> np.uint64(31))
    u = (z >> np.uint64(11)).astype(np.float64) * 2.0 ** -53
    u[u == 0] = 2.2250738585072014e-308
    return (np.sqrt(-2 * np.log(u[0::2])) * np.cos(2 * np.pi * u[1::2])).astype(f32)


def one_pass(prompt, prompt_ids, text_ids, speed, seed):
    prompt = prompt[:120000]
    rms = f32(np.sqrt(np.mean(prompt.astype(np.float64) ** 2)))
    if rms < f32(0.1):
        prompt = prompt * (f32(0.1) / rms)
    mel = log_mel(prompt, WINDOW, FILTERBANK)
    P, A, B = len(mel), len(prompt_ids), len(text_ids)
    C = A + B
    G = int(np.ceil(P / A * B / speed))
    F = P + G
    bucket = 282 if G <= 282 else 555
    tokens = np.zeros(SLOTS, dtype=np.int32)
    tokens[:C] = prompt_ids + text_ids
    mask = np.ones(SLOTS, dtype=f32)
    mask[:C] = 0
    embeds = np.zeros((SLOTS, WIDTH), dtype=f32)[: C + 1].copy()
    per = F // C
    index = np.full(F, C)
    index[: per * C] = np.repeat(np.arange(C), per)
    text = np.zeros((FRAMES, WIDTH), dtype=f32)
    text[:F] = embeds[index]
    speech = np.zeros((FRAMES, WIDTH), dtype=f32)
    speech[:P] = mel * f32(0.1)
    frame_mask = np.ones(FRAMES, dtype=f32)
    frame_mask[:F] = 0
    state = noise(seed, F * WIDTH).reshape(F, WIDTH)
    grid = [0.5 * (i / 4) / (-0.5 * (i / 4) + 1) for i in range(5)]
    x = np.zeros((FRAMES, WIDTH), dtype=f32)
    output = np.zeros((FRAMES, WIDTH), dtype=f32)
    for step in range(1, 5):
        t_cur, t_next = f32(grid[step - 1]), f32(grid[step])
        x[:F] = state
        v = output[:F].copy()
        x1 = v * (f32(1) - t_cur) + state
        if step == 4:
            state = x1
        else:
            state = (v * (-t_cur) + state) * (f32(1) - t_next) + x1 * t_next
    vocoder = np.full((WIDTH, bucket), f32(-16.118095), dtype=f32)
    vocoder[:, :G] = (state[P:F] / f32(0.1)).T
    audio = WAVE[: bucket * 512][: (G - 1) * 512].copy()
    out = np.clip(audio, -1, 1)
    if rms < f32(0.1):
        out = out * (rms / f32(0.1))
    return out, P, G


def road(prompt, request):
    text, prompt_ids = request["textIds"], request["promptIds"]
    speed, seed = request["speed"], request["seed"]
    pauses, breaks = set(request["pauseIds"]), set(request["breakIds"])
    frames = (min(len(prompt), 120000) + 128) // 256
    P = len(prompt_ids)
    budget = max(min(255 - P, 102, int(np.floor(speed * 468 / (frames / P)))), 1)
    spans = balanced_spans(text, budget, breaks)
    out = np.zeros(0, dtype=f32)
    for i, span in enumerate(spans):
        samples, _, G = one_pass(prompt, prompt_ids, span, speed if i == 0 else 1.0, seed + 64 * i)
        runs, w = speech_runs(samples, 48000)
        _ = sum(1 for a, b in zip(runs, runs[1:]) if b[0] - a[1] >= 8)
        start, end = 0, len(samples)
        if runs:
            if i > 0:
                start = max(runs[0][0] * w - 1440, 0)
            tail = [t for t in span if not (t in breaks and t not in pauses)]
            if i < len(spans) - 1 and not (tail and tail[-1] in pauses):
                end = min(runs[-1][1] * w + 1440, len(samples))
        out = append_crossfaded(samples[start:max(start, end)], out)
        low = np.convolve(samples, TAPS, mode="same")[::2].astype(f32)
        prompt = np.zeros(G * 256, dtype=f32)
        prompt[: min(len(low), len(prompt))] = low[: len(prompt)]
        prompt_ids = span
    return out


def main():
    raw = np.fromfile(sys.argv[1], dtype=np.float32)
    rate = int(sys.argv[2])
    with open(sys.argv[3]) as f:
        request = json.load(f)
    best, out = float("inf"), None
    for _ in range(int(sys.argv[4])):
        start = time.process_time()
        positions = np.arange(int(len(raw) * 24000 / rate)) * (rate / 24000)
        prompt = np.interp(positions, np.arange(len(raw)), raw).astype(f32)
        out = road(prompt, request)
        best = min(best, time.process_time() - start)
    print(best, len(out))


if __name__ == "__main__":
    main()
