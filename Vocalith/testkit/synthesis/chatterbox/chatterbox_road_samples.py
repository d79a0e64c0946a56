#!/usr/bin/env python3
"""NumPy transcription of the Chatterbox engines' samples on the stand-ins: the seeded draws of the
synthesizer and the flow and vocoder stand-ins (make_chatterbox_standins.py) as known functions of
their inputs, so a whole-road run can be checked sample by sample.

Usage: chatterbox_road_samples.py REQUEST.json SAMPLES.f32

REQUEST holds "seed", "sampler_draws" (uniform draws the token sampler made, one per sampled
token), "prompt_tokens", "speech_tokens" (kept, silence included), "token_bucket" (N) and
"frame_bucket" (T). SAMPLES receives the float32 samples (native byte order).

The generator is SplitMix64: a uniform draw takes one step, a normal draw two (Box-Muller on the
cosine branch). After the sampler's draws come 160 x n normal draws for "z" (80 channels of the
2n used frames, channel after channel, n prompt and speech tokens), 8 uniform draws for the
phases and 9 x T x 480 normal draws for the vocoder noise, in that order.
"""
import json
import sys

import numpy as np

INC = np.uint64(0x9E3779B97F4A7C15)
PI = np.frombuffer(np.uint32(0x40490FDA).tobytes(), dtype=np.float32)[0]  # single-precision pi, rounded down


def mix(z):
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return z ^ (z >> np.uint64(31))


class Generator:
    def __init__(self, seed):
        self.state = np.uint64(seed)

    def _unit(self, steps):
        with np.errstate(over="ignore"):
            at = np.arange(1, steps + 1, dtype=np.uint64) * INC + self.state
            self.state = self.state + np.uint64(steps) * INC
            return (mix(at) >> np.uint64(11)).astype(np.float64) * 2.0 ** -53

    def uniforms(self, n):
        return self._unit(n)

    def normals(self, n):
        u = self._unit(2 * n)
        u1 = np.maximum(u[0::2], 1e-12)
        return (np.cos(2.0 * np.pi * u[1::2]) * np.sqrt(-2.0 * np.log(u1))).astype(np.float32)


def samples(request):
    rng = Generator(request["seed"])
    rng.uniforms(request["sampler_draws"])
    prompt = list(request["prompt_tokens"])
    speech = list(request["speech_tokens"])
    n_bucket, t_bucket = request["token_bucket"], request["frame_bucket"]
    n = len(prompt) + len(speech)
    width = 2 * n_bucket

    # Flow: "tokens" zero-padded, "z" drawn over the used frames only; the stand-in's "mel" is
    # z + tokens[t / 2] / 1000 + c / 100000 in double, rounded once (1e6 past the used frames).
    tokens = np.zeros(n_bucket, dtype=np.float64)
    tokens[:n] = prompt + speech
    z = np.zeros((80, width), dtype=np.float32)
    z[:, :2 * n] = rng.normals(80 * 2 * n).reshape(80, 2 * n)
    t = np.arange(width)
    c = np.arange(80)[:, None]
    flow = (z.astype(np.float64) + tokens[t // 2][None, :] / 1000.0 + c / 100000.0).astype(np.float32)
    flow[:, 2 * n:] = np.float32(1e6)
    flow_mel = np.zeros((80, t_bucket), dtype=np.float32)  # the flow's "mel" is T frames wide
    flow_mel[:, :min(width, t_bucket)] = flow[:, :min(width, t_bucket)]

    # Vocoder: the speech frames of "mel" from frame 0, phases 1..8, then the noise.
    frames = 2 * len(speech)
    start = 2 * len(prompt)
    mel = np.zeros((80, t_bucket), dtype=np.float32)
    mel[:, :frames] = flow_mel[:, start:start + frames]
    phases = np.zeros(9, dtype=np.float32)
    u = rng.uniforms(8).astype(np.float32)
    phases[1:] = (u + u) * PI + (-PI)
    noise = rng.normals(9 * t_bucket * 480)
    j = np.arange(t_bucket * 480)
    audio = (mel[0].astype(np.float64)[j // 480] + noise[j].astype(np.float64) / 1000.0 +
             phases.astype(np.float64)[1 + j % 8] / 10000.0).astype(np.float32)

    # Trim to the speech frames, 480 silent samples, then a 480-sample raised-cosine fade in.
    out = audio[:frames * 480].copy()
    out[:480] = 0
    i = np.arange(480, dtype=np.float32)
    x = i * PI / np.float32(-479.0) + PI
    fade = (np.cos(x) + np.float32(1.0)) * np.float32(0.5)
    tail = out[480:960]
    tail *= fade[:len(tail)]
    return out


def main():
    with open(sys.argv[1]) as f:
        request = json.load(f)
    samples(request).astype(np.float32).tofile(sys.argv[2])


if __name__ == "__main__":
    main()
