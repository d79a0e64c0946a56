#!/usr/bin/env python3
"""NumPy transcription of the TorchScript stand-ins (make_pockettts_standins.py) and of the host
arithmetic between them, the reference of the PocketTTS torch tests.

Usage:
  pockettts_road_reference.py frames LANGUAGE_ROOT VOICE IDS SEED TEMPERATURE FRAMES OUT
      VOICE is a stock voice's .safetensors file, or clone:FILE for a cloned-voice file (conditioned
      after bos_before_voice); IDS the text's token ids, comma-separated. Conditions layer 0 of the
      cache as the conditioner does, then runs FRAMES frames (flow-LM step, flow decoder with
      SeededRNG noise in float32, Mimi decoder) and writes float32 rows [eos logit, 1920 samples].
      VOICE half:FILE is a stock voice kept in float16 (the state placement).
  pockettts_road_reference.py session LANGUAGE_ROOT VOICE SEED TEMPERATURE PLACEMENT CHUNKS OUT
      A session's frames over its chunks, rows as above. PLACEMENT is io or state; CHUNKS is
      IDS/TAIL/LIMIT for each chunk, separated by semicolons (TAIL: frames after the end of speech,
      LIMIT: the chunk's step limit).
  pockettts_road_reference.py project X P W FRAMES OUT
      X @ P @ W.T in float32 for FRAMES rows of 1024 (all three files headerless float32).
"""
import json
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from seeded_rng_reference import Xoshiro, noise  # noqa: E402

WIDTH = 1024


def floats(path):
    return np.fromfile(path, dtype="<f4")


def safetensors(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + length])
    base = 8 + length

    def tensor(name):
        entry = header[name]
        start, end = entry["data_offsets"]
        kind = {"F32": "<f4", "I64": "<i8"}[entry["dtype"]]
        return np.frombuffer(data[base + start:base + end], dtype=kind).reshape(entry["shape"])

    return tensor


def conditioned(root, voice, ids):
    """Layer 0's value rows after the voice and the text, and the position reached."""
    values0 = np.zeros((512, WIDTH), dtype=np.float32)  # layer 0's value rows: what the step reads
    if voice.startswith("clone:"):
        prompt = floats(voice[len("clone:"):]).reshape(-1, WIDTH)
        rows = np.concatenate([floats(os.path.join(root, "constants_bin", "bos_before_voice.bin")).reshape(1, WIDTH),
                               prompt])
        values0[0:len(rows)] = rows + np.float32(0.0)
        p = len(rows)
    else:
        # half: the state placement keeps the cache in float16.
        half = voice.startswith("half:")
        tensor = safetensors(voice[len("half:"):] if half else voice)
        cache = tensor("transformer.layers.0.self_attn/cache").astype(np.float32)
        length = cache.shape[2]
        values0[0:length] = cache[1, 0].reshape(length, WIDTH)
        if half:
            values0 = values0.astype(np.float16).astype(np.float32)
        p = int(tensor("transformer.layers.0.self_attn/offset")[0])
    table = floats(os.path.join(root, "constants_bin", "text_embed_table.bin")).reshape(-1, WIDTH)
    if ids:
        text = table[np.clip(np.array(ids), 0, len(table) - 1)]
        values0[p:p + len(ids)] = text + np.float32(0.0)
        p += len(ids)
    return values0, p


def step(values0, p):
    """The flow-LM step at position p: its end-of-speech logit and the first 32 values of its output."""
    conditioned = np.nonzero(values0[0:p, 1] != 0)[0]
    q = int(conditioned[-1]) if len(conditioned) else -1
    transformer = np.zeros(32, dtype=np.float32)
    transformer[0] = np.float32(p)
    transformer[1] = values0[q, 0] if q >= 0 else np.float32(0.0)
    marker = values0[q, 1] if q >= 0 else np.float32(0.0)
    logit = np.float32(0.0) if float(p - (q + 1)) == float(marker) else np.float32(-10.0)
    return logit, transformer


def draws(rng, temperature):
    return np.array([noise(rng, temperature) for _ in range(32)], dtype=np.float32)


class Decoder:
    """The Mimi decoder: sample j is latent[j mod 32] plus a counter that advances per frame."""

    def __init__(self, root):
        state = os.path.join(root, "constants_bin", "mimi_init_state", "attn0_offset.bin")
        self.counter = floats(state)[0] if os.path.exists(state) and os.path.getsize(state) == 4 else np.float32(0.0)

    def decode(self, latent):
        audio = latent[np.arange(1920) % 32] + self.counter
        self.counter = np.float32(self.counter + np.float32(1.0))
        return audio


def frames(root, voice, ids, seed, temperature, count, out):
    values0, p = conditioned(root, voice, ids)
    decoder = Decoder(root)
    rng = Xoshiro(seed)
    result = np.zeros((count, 1 + 1920), dtype=np.float32)
    for f in range(count):
        logit, transformer = step(values0, p)
        p += 1
        result[f, 0] = logit
        result[f, 1:] = decoder.decode(draws(rng, temperature) + transformer)
    result.tofile(out)


def session(root, voice, seed, temperature, placement, chunks, out):
    """A session's chunks, each conditioned from the voice, with one generator and one decoder for
    all of them. A chunk steps until its step limit, or until the step end of speech + tail, which
    gives no frame. The flow decoder draws the noise after the step's end-of-speech test; the state
    model takes it as an input, so on that placement the last step draws too."""
    decoder = Decoder(root)
    rng = Xoshiro(seed)
    rows = []
    for ids, tail, limit in chunks:
        values0, p = conditioned(root, voice, ids)
        eos = None
        for s in range(limit):
            noise_values = draws(rng, temperature) if placement == "state" else None
            logit, transformer = step(values0, p)
            p += 1
            if logit > np.float32(-4.0) and eos is None:
                eos = s
            if eos is not None and s >= eos + tail:
                break
            if noise_values is None:
                noise_values = draws(rng, temperature)
            rows.append(np.concatenate([[logit], decoder.decode(noise_values + transformer)]).astype(np.float32))
    np.array(rows, dtype=np.float32).reshape(-1, 1 + 1920).tofile(out)


def project(x, p, w, count, out):
    x = floats(x).reshape(-1, WIDTH)[0:count]
    p = floats(p).reshape(WIDTH, 32)
    w = floats(w).reshape(WIDTH, 32)
    ((x @ p) @ w.T).astype(np.float32).tofile(out)


def main():
    mode = sys.argv[1]
    if mode == "frames":
        root, voice, ids, seed, temperature, count, out = sys.argv[2:9]
        frames(root, voice, [int(i) for i in ids.split(",") if i], int(seed, 0), float(temperature), int(count), out)
    elif mode == "session":
        root, voice, seed, temperature, placement, spec, out = sys.argv[2:9]
        chunks = []
        for chunk in spec.split(";"):
            ids, tail, limit = chunk.split("/")
            chunks.append(([int(i) for i in ids.split(",") if i], int(tail), int(limit)))
        session(root, voice, int(seed, 0), float(temperature), placement, chunks, out)
    else:
        x, p, w, count, out = sys.argv[2:7]
        project(x, p, w, int(count), out)


if __name__ == "__main__":
    main()
