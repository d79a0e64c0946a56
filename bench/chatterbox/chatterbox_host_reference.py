#!/usr/bin/env python3
"""NumPy transcription of the Chatterbox synthesizers' host work, for the speed comparison.

Usage: chatterbox_host_reference.py <engine> <steps> <prompt tokens> <token bucket> <frame bucket>
       chatterbox_host_reference.py neutts <tokens> <vocabulary> <first speech id> <end id>
  engine: multilingual or nano. Does what the synthesizer does around its model calls for a run
  of <steps> decode steps: the cache transfer into half-precision state buffers, per step the
  output reading, guidance mix and averaged attention rows (multilingual), the repetition
  penalty, temperature, softmax, probability floor or top-k/top-p filters and the seeded draw;
  then the flow's z, the phases, the vocoder noise (SplitMix64 draws) and the fade. Does it twice
  in one process, as the synthesizer is timed on a first and a repeated call, and prints the
  seconds of each, excluding set-up.
"""
import sys
import time

import numpy as np

INC = np.uint64(0x9E3779B97F4A7C15)


def mix(z):
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return z ^ (z >> np.uint64(31))


class Rng:
    def __init__(self, seed):
        self.state = np.uint64(seed)

    def uniform(self):
        with np.errstate(over="ignore"):
            self.state = self.state + INC
            return float(mix(self.state) >> np.uint64(11)) / 2.0 ** 53

    def normals(self, n):
        with np.errstate(over="ignore"):
            steps = np.arange(1, 2 * n + 1, dtype=np.uint64) * INC + self.state
            self.state = self.state + np.uint64(2 * n) * INC
            u = (mix(steps) >> np.uint64(11)).astype(np.float64) / 2.0 ** 53
        u1 = np.maximum(u[0::2], 1e-12)
        u2 = u[1::2]
        return (np.cos(2 * np.pi * u2) * np.sqrt(-2 * np.log(u1))).astype(np.float32)


class Caches:
    """The prefill's key and value caches (of `dtype`) and the half-precision state buffers they
    move into, layer by layer."""

    def __init__(self, layers, block, dtype):
        self.layers, self.block = layers, block
        self.k = np.zeros(layers * block, dtype=dtype)
        self.v = np.zeros(layers * block, dtype=dtype)
        self.states = [np.empty(block, dtype=np.float16) for _ in range(2 * layers)]

    def transfer(self):
        b = self.block
        for l in range(self.layers):
            self.states[2 * l][:] = self.k[l * b:(l + 1) * b]
            self.states[2 * l + 1][:] = self.v[l * b:(l + 1) * b]


def work(engine, steps, p, n_bucket, t_bucket):
    multilingual = engine == "multilingual"
    vocab = 8194 if multilingual else 6563
    caches = Caches(*((30, 2097152) if multilingual else (12, 1179648)), np.float16)
    step_logits = np.zeros(2 * vocab if multilingual else vocab, dtype=np.float32)
    step_logits[5] = 100.0
    attention = np.zeros(3 * 1024, dtype=np.float32)
    rng = Rng(7)
    generated = [6561]
    speech = 0

    start = time.perf_counter()
    caches.transfer()
    for s in range(steps):
        values = np.array(step_logits, dtype=np.float32)
        if multilingual:
            c, u = values[:vocab], values[vocab:2 * vocab]
            logits = c + np.float32(0.5) * (c - u)
            keys = min(38 + s + 1, 1023)
            row = (attention[:keys] + attention[1024:1024 + keys] + attention[2048:2048 + keys]) / np.float32(3)
            _ = int(np.argmax(row))
            distinct = np.unique(np.array(generated))
            x = logits[distinct]
            logits[distinct] = np.where(x < 0, x * np.float32(2.0), x / np.float32(2.0))
            logits = logits * np.float32(1 / 0.8)
            e = np.exp(logits - logits.max())
            prob = e / e.sum()
            prob[prob < prob.max() * np.float32(0.05)] = 0
            prob /= prob.sum()
        else:
            logits = values * np.float32(1 / 0.8)
            threshold = np.sort(logits)[::-1][999]
            logits[logits < threshold] = -np.inf
            e = np.exp(logits - logits.max())
            order = np.argsort(-e, kind="stable")
            cum = np.cumsum(e[order] / e.sum())
            cut = int(np.searchsorted(cum, np.float32(0.95))) + 1
            logits[order[cut:]] = -np.inf
            distinct = np.unique(np.array(generated))
            x = logits[distinct]
            finite = np.isfinite(x)
            logits[distinct[finite]] = np.where(x[finite] < 0, x[finite] * np.float32(1.2), x[finite] / np.float32(1.2))
            e = np.exp(logits - logits.max())
            prob = e
        r = np.float32(rng.uniform()) * np.float32(prob.sum())
        token = int(np.searchsorted(np.cumsum(prob), r))
        generated.append(min(token, vocab - 1))
        speech += 1
    total = min(p + steps + (0 if multilingual else 3), n_bucket)
    z = np.zeros((80, 2 * n_bucket), dtype=np.float32)
    z[:, :2 * total] = rng.normals(80 * 2 * total).reshape(80, 2 * total)
    phases = np.zeros(9, dtype=np.float32)
    for k in range(1, 9):
        u = np.float32(rng.uniform())
        phases[k] = (u + u) * np.float32(3.1415925) + np.float32(-3.1415925)
    noise = rng.normals(9 * t_bucket * 480)
    samples = np.ones(2 * (total - p) * 480, dtype=np.float32)
    samples[:480] = 0
    i = np.arange(480, dtype=np.float32)
    fade = (np.cos(i * np.float32(3.1415925) / np.float32(-479) + np.float32(3.1415925)) + np.float32(1)) * np.float32(0.5)
    samples[480:960] *= fade[:max(0, min(480, len(samples) - 480))]
    elapsed = time.perf_counter() - start
    _ = noise.sum()
    return elapsed


def neutts(tokens, vocab, speech0, end):
    """NeuTTS: the float32 caches into half-precision state buffers, per token the logits read, the
    end token suppressed for the first 50, the top 50 by value, softmax at temperature 1 and the
    seeded draw; then the speech codes and the codec's samples read."""
    k = 50
    caches = Caches(28, 1048576, np.float32)
    step_logits = np.zeros(vocab, dtype=np.float32)
    step_logits[speech0] = 10.0
    codec_audio = np.zeros((tokens - 1) * 480, dtype=np.float32)
    rng = Rng(7)
    generated = []

    start = time.perf_counter()
    caches.transfer()
    for s in range(tokens):
        values = np.array(step_logits, dtype=np.float32)
        if len(generated) < 50:
            values[end] = -np.inf
        ids = np.argpartition(-values, k)[:k]
        v = values[ids]
        w = np.exp(v - v.max())
        w /= w.sum()
        r = np.float32(rng.uniform())
        generated.append(int(ids[min(int(np.searchsorted(np.cumsum(w), r)), k - 1)]))
    codes = np.array(generated) - speech0
    codes = codes[(codes >= 0) & (codes < 65536)][:2000]
    audio = np.array(codec_audio, dtype=np.float32)
    elapsed = time.perf_counter() - start
    _ = audio.sum() + codes.sum()
    return elapsed


def main():
    engine = sys.argv[1]
    args = engine, int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    run = (lambda: neutts(*args[1:])) if engine == "neutts" else (lambda: work(*args))
    first = run()
    again = run()
    print(f"{first:.6f} {again:.6f}")


if __name__ == "__main__":
    main()
