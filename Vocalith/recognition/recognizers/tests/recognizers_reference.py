#!/usr/bin/python3
"""NumPy references for bench_recognizers.

  argmax <logits.f16> <frames> <vocabulary> <repeats> <ids.out>
      per-frame argmax of a float16 [frames, vocabulary] block, repeated, then the CTC collapse
      (blank 0); prints the seconds taken and writes the collapsed ids of one block.
  timestamps <alphas.f32> <audio.f32> <pieces.txt> <segments.out>
      the Paraformer word-timestamp arithmetic; prints the seconds taken and writes one
      "start end text" line per segment.
"""
import sys
import time

import numpy as np

F32 = np.float32


def argmax(path, frames, vocabulary, repeats, out):
    logits = np.fromfile(path, dtype=np.float16).reshape(frames, vocabulary)
    start = time.perf_counter()
    for _ in range(repeats):
        ids = logits.argmax(axis=1)
        keep = (ids != 0) & np.concatenate(([True], ids[1:] != ids[:-1]))
        collapsed = ids[keep]
    seconds = time.perf_counter() - start
    collapsed.astype(np.int64).tofile(out)
    print(f"{seconds:.6f}")


def fire_positions(values, threshold):
    positions = []
    total = F32(0)
    one = F32(1)
    for i, v in enumerate(values):
        total = F32(total + v)
        if total >= threshold:
            positions.append(i)
            total = F32(total - one)
    return positions


def frame_rms(samples, window):
    count = len(samples) // window
    if window >= len(samples):
        return np.zeros(0, dtype=F32)
    frames = samples[: count * window].reshape(count, window)
    # Summed in order, in single precision, as the recognizer does.
    sums = np.cumsum(frames * frames, axis=1, dtype=F32)[:, -1]
    return np.sqrt(sums / F32(window)).astype(F32)


def moving_average(values, window):
    n = len(values)
    if window < 2 or n <= window:
        return values
    h = window // 2
    index = np.arange(n)
    total = np.zeros(n, dtype=F32)
    for offset in range(-h, h + 1):
        at = index + offset
        valid = (at >= 0) & (at < n)
        total[valid] = (total[valid] + values[at[valid]]).astype(F32)
    counts = (np.minimum(index + h, n - 1) - np.maximum(index - h, 0) + 1).astype(F32)
    return (total / counts).astype(F32)


def quantile(values, q):
    if len(values) == 0:
        return F32(0)
    s = np.sort(values)
    index = int(F32(len(s) - 1) * F32(q))
    return s[min(max(index, 0), len(s) - 1)]


def timestamps(alphas, audio, pieces):
    if not pieces:
        return []
    grid = np.concatenate((np.repeat(alphas, 3), np.array([0.45], dtype=F32))).astype(F32)
    threshold = F32(0.9999)
    fires = fire_positions(grid, threshold)
    if len(fires) != len(pieces) + 1:
        total = np.cumsum(grid, dtype=F32)[-1]  # in order, in single precision
        scale = F32(len(pieces) + 1) / max(F32(total), F32(0.000001))
        fires = fire_positions((grid * F32(scale)).astype(F32), threshold)
    if len(fires) < 2:
        return []
    peaks = [p * 0.02 for p in fires]
    envelope = moving_average(frame_rms(audio, 160), 3)
    floor = F32(0.0001)
    voice = floor if len(envelope) == 0 else max(F32(quantile(envelope, 0.1) * F32(2.5)), floor)
    voiced = envelope > voice
    n = min(len(peaks) - 1, len(pieces))
    gaps = np.array([F32(peaks[i] - peaks[i - 1]) for i in range(1, n)], dtype=F32)
    typical = F32(2) * quantile(gaps, 0.5) if len(gaps) else F32(0.6)
    duration = len(audio) / 16000.0
    frames = len(envelope)
    entries = []
    cursor = 0.0
    for i in range(n):
        peak = peaks[i]
        d = min(max(float(typical), 0.4), duration - peak) if i + 1 == n else peaks[i + 1] - peak
        search_end = min(peak + 1.5 * d + 0.15, duration)
        snapped = False
        if frames > 0 and cursor < search_end:
            lo = max(0, int(cursor / 0.01))
            hi = min(max(int(search_end / 0.01), lo), frames - 1)
            if lo < frames:
                centre = 2 * int(peak / 0.01)
                window = voiced[lo : hi + 1]
                edges = np.diff(np.concatenate(([False], window, [False])).astype(np.int8))
                firsts = np.flatnonzero(edges == 1)
                lasts = np.flatnonzero(edges == -1) - 1
                long_enough = lasts - firsts + 1 >= 3
                if long_enough.any():
                    firsts = firsts[long_enough] + lo
                    lasts = lasts[long_enough] + lo
                    k = int(np.argmin(np.abs(firsts + lasts - centre)))
                    entries.append([pieces[i], firsts[k] * 0.01, lasts[k] * 0.01])
                    cursor = entries[-1][2]
                    snapped = True
        if not snapped:
            end = min(cursor + (0.1 if d <= 0.1 else d), duration)
            entries.append([pieces[i], cursor, end])
            cursor = end
    segments = []
    i = 0
    while i < len(entries):
        text, start, end = entries[i]
        while text.endswith("@@"):
            text = text[:-2]
            if i + 1 < len(entries):
                i += 1
                text += entries[i][0].removeprefix("\u2581")
                end = entries[i][2]
        text = text.removeprefix("\u2581")
        if text:
            segments.append((max(start, 0.0), end, text))
        i += 1
    return segments


def main():
    if sys.argv[1] == "argmax":
        argmax(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
        return
    alphas = np.fromfile(sys.argv[2], dtype=F32)
    audio = np.fromfile(sys.argv[3], dtype=F32)
    with open(sys.argv[4], encoding="utf-8") as f:
        pieces = f.read().split("\n")[:-1]
    start = time.perf_counter()
    segments = timestamps(alphas, audio, pieces)
    seconds = time.perf_counter() - start
    with open(sys.argv[5], "w", encoding="utf-8") as out:
        for s, e, t in segments:
            out.write(f"{s:.6f} {e:.6f} {t}\n")
    print(f"{seconds:.6f}")


if __name__ == "__main__":
    main()
