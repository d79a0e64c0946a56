#!/usr/bin/python3
"""NumPy transcription of one LuxTTS pass over the scripted stand-ins (Vocalith/testkit/luxtts),
for the synthesizer's and the manager's tests.

  luxtts_synth_reference.py <prompt.f32> <out.f32> <seed> <speed> <prompt ids> <text ids>

Reads float32 prompt samples at 24 kHz; ids are comma-separated. Writes the pass's 48 kHz
samples as float32 and prints "P G F". The stand-in decoder is elementwise per frame and the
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


def main():
    prompt = np.fromfile(sys.argv[1], dtype=np.float32)
    seed, speed = int(sys.argv[3]), float(sys.argv[4])
    ids = [[int(t) for t in a.split(",") if t] for a in sys.argv[5:7]]
    out, P, G, F = synthesize(prompt, ids[0], ids[1], speed, seed)
    out.tofile(sys.argv[2])
    print(P, G, F)


if __name__ == "__main__":
    main()
