#!/usr/bin/python3
"""NumPy transcription of one LuxTTS pass over the scripted stand-ins (Vocalith/testkit/synthesis/luxtts),
for the synthesizer's and the manager's tests.

  luxtts_synth_reference.py <prompt.f32> <out.f32> <seed> <speed> <prompt ids> <text ids>
  luxtts_synth_reference.py road <prompt.f32> <out.f32> <request.json>

Reads float32 prompt samples at 24 kHz; ids are comma-separated. Writes the pass's 48 kHz
samples as float32 and prints "P G F". "road" does what the manager does with a request
({"seed", "speed", "promptIds", "textIds", "pauseIds", "breakIds"}) whose passes find no spurious
pause: one pass or balanced spans, each later span conditioned on the one before, trimmed and
crossfaded; it prints the span sizes and "P G F" of the joined clip. The stand-in decoder is elementwise per frame and the
speech condition is zero past the prompt's frames, which the vocoder drops, so only the prompt's
frame count and loudness reach the output: the mel values themselves are checked elsewhere.
"""
import sys

import numpy as np

MAX_PROMPT, HOP, WIDTH, FRAMES, SLOTS = 120000, 256, 100, 1024, 256
MASK64 = (1 << 64) - 1


def noise(seed, count):
    state = seed if seed != 0 else 0xDEADBEEFCAFEBABE
    values = np.empty(count, dtype=np.float32)

    def draw():
        nonlocal state
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        u = ((z ^ (z >> 31)) >> 11) * 2.0 ** -53
        return u if u != 0 else 2.2250738585072014e-308

    for j in range(count):
        u1 = draw()
        u2 = draw()
        values[j] = np.float32(np.sqrt(-2 * np.log(u1)) * np.cos(2 * np.pi * u2))
    return values


def synthesize(prompt, prompt_ids, text_ids, speed, seed):
    f32 = np.float32
    prompt = prompt[:MAX_PROMPT]
    rms = f32(np.sqrt(np.mean(prompt.astype(np.float64) ** 2)))
    P = (len(prompt) + HOP // 2) // HOP
    A, B = len(prompt_ids), len(text_ids)
    C = A + B
    G = int(np.ceil(P / A * B / float(f32(speed))))
    F = P + G
    bucket = 282 if G <= 282 else 555
    # Encoder stand-in: row r = [id, r, mask]; row C is the pad slot.
    ids = list(prompt_ids) + list(text_ids)
    embeds = np.zeros((C + 1, WIDTH), dtype=f32)
    for r in range(C + 1):
        embeds[r, 0] = ids[r] if r < C else 0
        embeds[r, 1] = r
        embeds[r, 2] = 0 if r < C else 1
    per = F // C
    index = np.full(F, C)
    index[: per * C] = np.repeat(np.arange(C), per)
    text = embeds[index]
    state = noise(seed, F * WIDTH).reshape(F, WIDTH)
    k = 0.5
    grid = [k * (i / 4) / ((k - 1) * (i / 4) + 1) for i in range(5)]
    for step in range(1, 5):
        t_cur, t_next = f32(grid[step - 1]), f32(grid[step])
        bias = t_cur * f32(3.0) / f32(8.0)
        # Rows past the prompt have no speech condition; the prompt's rows are dropped below.
        v = (f32(-0.5) * state + f32(0.25) * text + bias).astype(f32)
        x1 = v * (f32(1) - t_cur) + state
        if step == 4:
            state = x1
        else:
            x0 = v * (-t_cur) + state
            state = x0 * (f32(1) - t_next) + x1 * t_next
    mel = np.full((WIDTH, bucket), f32(-16.118095), dtype=f32)
    mel[:, :G] = (state[P:F] / f32(0.1)).T
    i = np.arange(bucket * 512)
    audio = np.tanh(mel[i % WIDTH, i // 512] / f32(20)).astype(f32)
    count = min(len(audio), (G - 1) * 512)
    out = np.clip(audio[:count], -1, 1)
    if rms < f32(0.1):
        out = out * (rms / f32(0.1))
    return out.astype(f32), P, G, F


def balanced_spans(tokens, m, breaks):
    n = len(tokens)
    if n <= m:
        return [tokens]
    k = -(-n // m)
    r = m // 4 if m >= 4 else 1
    spans, start = [], 0
    for j in range(k - 1):
        rem = k - j
        q = (n - start) / rem
        ideal = start + int(np.floor(q + 0.5))
        lo = max(start + 1, n - (rem - 1) * m)
        hi = min(start + m, n - (rem - 1))
        cut = None
        for e in range(max(ideal - r, lo), min(ideal + r, hi) + 1):
            if tokens[e - 1] in breaks and (cut is None or abs(e - ideal) < abs(cut - ideal)):
                cut = e
        if cut is None:
            cut = min(max(lo, ideal), hi)
        spans.append(tokens[start:cut])
        start = cut
    spans.append(tokens[start:])
    return spans


def speech_runs(x, rate):
    w = rate // 100
    peak = float(np.max(np.abs(x)))
    windows = len(x) // w
    power = np.mean(x[: windows * w].astype(np.float32).reshape(windows, w) ** 2, axis=1, dtype=np.float32)
    loud = power > np.float32(peak * peak) * np.float32(3.1622778e-5)
    min_run = max(int(np.ceil(rate * 0.05 / w)), 1)
    runs, start = [], None
    for i, is_loud in enumerate(list(loud) + [False]):
        if is_loud and start is None:
            start = i
        elif not is_loud and start is not None:
            if i - start >= min_run:
                runs.append((start, i))
            start = None
    return runs, w


def append_crossfaded(new, out):
    if len(out) == 0:
        return new.copy()
    n = min(len(new), len(out), 1440)
    out = out.copy()
    s = len(out) - n
    t = (np.arange(n, dtype=np.float32) / np.float32(n - 1)).astype(np.float32)
    out[s:] = (np.float32(1) - t) * out[s:] + t * new[:n]
    return np.concatenate((out, new[n:]))


def road(prompt, request):
    text, prompt_ids = request["textIds"], request["promptIds"]
    speed, seed = request["speed"], request["seed"]
    pauses, breaks = set(request["pauseIds"]), set(request["breakIds"])
    frames = (min(len(prompt), MAX_PROMPT) + 128) // 256
    T, P = len(text), len(prompt_ids)
    est = np.ceil(frames / P * T / speed)
    if T <= 102 and P + T + 1 <= SLOTS and frames + est <= FRAMES and est <= 555:
        spans = [text]
    else:
        budget = max(min(255 - P, 102, int(np.floor(speed * 468 / (frames / P)))), 1)
        spans = balanced_spans(text, budget, breaks)
    out = np.zeros(0, dtype=np.float32)
    generated, first = 0, 0
    for i, span in enumerate(spans):
        samples, Pi, G, F = synthesize(prompt, prompt_ids, span, speed if i == 0 else 1.0, (seed + 64 * i) % (1 << 64))
        if len(spans) == 1:
            return samples, [len(span)], Pi, G, F
        generated += G
        first = Pi if i == 0 else first
        runs, w = speech_runs(samples, 48000)
        start, end = 0, len(samples)
        if runs:
            if i > 0:
                start = max(runs[0][0] * w - 1440, 0)
            tail = [t for t in span if not (t in breaks and t not in pauses)]
            ends_on_pause = bool(tail) and tail[-1] in pauses
            if i < len(spans) - 1 and not ends_on_pause:
                end = min(runs[-1][1] * w + 1440, len(samples))
            end = max(start, end)
        out = append_crossfaded(samples[start:end], out)
        # Only the next prompt's length and loudness reach the output: its frames are the span's
        # generated frames, and its level (checked far from the 0.1 threshold) stays above 0.1.
        level = float(np.sqrt(np.mean(samples.astype(np.float64) ** 2)))
        assert level > 0.12, level
        prompt = np.full(G * 256, np.float32(level))
        prompt_ids = span
    return out, [len(s) for s in spans], first, generated, first + generated


def main():
    if sys.argv[1] == "road":
        import json

        prompt = np.fromfile(sys.argv[2], dtype=np.float32)
        with open(sys.argv[4]) as f:
            request = json.load(f)
        out, sizes, P, G, F = road(prompt, request)
        out.astype(np.float32).tofile(sys.argv[3])
        print(",".join(map(str, sizes)), P, G, F)
        return
    prompt = np.fromfile(sys.argv[1], dtype=np.float32)
    seed, speed = int(sys.argv[3]), float(sys.argv[4])
    ids = [[int(t) for t in a.split(",") if t] for a in sys.argv[5:7]]
    out, P, G, F = synthesize(prompt, ids[0], ids[1], speed, seed)
    out.tofile(sys.argv[2])
    print(P, G, F)


if __name__ == "__main__":
    main()
