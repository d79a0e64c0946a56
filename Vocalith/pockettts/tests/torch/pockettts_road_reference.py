#!/usr/bin/env python3
"""NumPy transcription of the TorchScript stand-ins (make_pockettts_standins.py) and of the host
arithmetic between them, the reference of the PocketTTS torch tests.

Usage:
  pockettts_road_reference.py frames LANGUAGE_ROOT VOICE IDS SEED TEMPERATURE FRAMES OUT
      VOICE is a stock voice's .safetensors file, or clone:FILE for a cloned-voice file (conditioned
      after bos_before_voice); IDS the text's token ids, comma-separated. Conditions layer 0 of the
      cache as the conditioner does, then runs FRAMES frames (flow-LM step, flow decoder with
      SeededRNG noise in float32, Mimi decoder) and writes float32 rows [eos logit, 1920 samples].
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


def frames(root, voice, ids, seed, temperature, count, out):
    values0 = np.zeros((512, WIDTH), dtype=np.float32)  # layer 0's value rows: what the step reads
    if voice.startswith("clone:"):
        prompt = floats(voice[len("clone:"):]).reshape(-1, WIDTH)
        rows = np.concatenate([floats(os.path.join(root, "constants_bin", "bos_before_voice.bin")).reshape(1, WIDTH),
                               prompt])
        values0[0:len(rows)] = rows + np.float32(0.0)
        p = len(rows)
    else:
        tensor = safetensors(voice)
        cache = tensor("transformer.layers.0.self_attn/cache").astype(np.float32)
        length = cache.shape[2]
        values0[0:length] = cache[1, 0].reshape(length, WIDTH)
        p = int(tensor("transformer.layers.0.self_attn/offset")[0])
    table = floats(os.path.join(root, "constants_bin", "text_embed_table.bin")).reshape(-1, WIDTH)
    if ids:
        text = table[np.clip(np.array(ids), 0, len(table) - 1)]
        values0[p:p + len(ids)] = text + np.float32(0.0)
        p += len(ids)

    state = os.path.join(root, "constants_bin", "mimi_init_state", "attn0_offset.bin")
    counter = floats(state)[0] if os.path.exists(state) and os.path.getsize(state) == 4 else np.float32(0.0)
    rng = Xoshiro(seed)
    latent = np.full(32, np.nan, dtype=np.float32)
    result = np.zeros((count, 1 + 1920), dtype=np.float32)
    for f in range(count):
        conditioned = np.nonzero(values0[0:p, 1] != 0)[0]
        q = int(conditioned[-1]) if len(conditioned) else -1
        ident = values0[q, 0] if q >= 0 else np.float32(0.0)
        marker = values0[q, 1] if q >= 0 else np.float32(0.0)
        transformer = np.zeros(32, dtype=np.float32)
        transformer[0] = np.float32(p)
        transformer[1] = ident
        logit = np.float32(0.0) if float(p - (q + 1)) == float(marker) else np.float32(-10.0)
        p += 1
        draws = np.array([noise(rng, temperature) for _ in range(32)], dtype=np.float32)
        latent = draws + transformer
        result[f, 0] = logit
        result[f, 1:] = latent[np.arange(1920) % 32] + counter
        counter = np.float32(counter + np.float32(1.0))
    result.tofile(out)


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
    else:
        x, p, w, count, out = sys.argv[2:7]
        project(x, p, w, int(count), out)


if __name__ == "__main__":
    main()
