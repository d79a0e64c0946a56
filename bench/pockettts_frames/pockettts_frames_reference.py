#!/usr/bin/env python3
"""NumPy transcription of the PocketTTS host work that bench_pockettts_frames times, one thread.

Usage: pockettts_frames_reference.py frame LAYERS SEPARATE   p50 and p99 seconds of one frame's host
                                                             work (model calls taken out), 1,000 frames
       pockettts_frames_reference.py host                    medians of 20 runs: a 300-row prefill
                                                             with its empty 6-layer state, a 24-layer
                                                             state from a snapshot, width-major float16
                                                             widening and the projection of 125 frames
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../Vocalith/synthesis/pockettts/tests"))
from seeded_rng_reference import Xoshiro, noise  # noqa: E402

clock = time.perf_counter


class FlowNoise:
    """The flow decoder's noise, 32 values a frame at temperature 0.7, seeded as ours is.

    The seeded generator updates its state serially and rejects some draws, so in Python it runs one
    value at a time, at nine tenths of a frame's host time: a cost of the interpreter, not of the
    work. Its values are drawn before the timed loop and checked against a second run of the scalar
    generator. Inside the loop each frame makes a NumPy draw of the same size, the cost a vectorised
    generator would have, and takes its seeded values from the table."""

    def __init__(self, seed, frames):
        def scalar():
            rng = Xoshiro(seed)
            return np.array([noise(rng, 0.7) for _ in range(32 * frames)], dtype=np.float32).reshape(frames, 32)
        self.table = scalar()
        if not np.array_equal(self.table, scalar()):
            raise AssertionError("the seeded noise differs between two runs of the scalar generator")
        self.vector = np.random.default_rng(seed)
        self.taken = 0

    def frame(self):
        self.vector.standard_normal(32, dtype=np.float32)
        values = self.table[self.taken]
        self.taken += 1
        return values


def empty_state(layers, separate):
    shape = (1, 512, 16, 64) if separate else (2, 1, 512, 16, 64)
    caches = [np.zeros(shape, dtype=np.float32) for _ in range(layers)]
    values = [np.zeros(shape, dtype=np.float32) for _ in range(layers)] if separate else None
    positions = [np.zeros(1, dtype=np.float32) for _ in range(layers)]
    return caches, values, positions


def cache_inputs(inputs, caches, values, positions):
    for i in range(len(caches)):
        if values is not None:
            inputs["k_cache%d" % i] = caches[i]
            inputs["v_cache%d" % i] = values[i]
        else:
            inputs["cache%d" % i] = caches[i]
        inputs["position%d" % i] = positions[i]


def update(caches, values, positions, outputs):
    for i in range(len(caches)):
        caches[i] = outputs["out_cache%d" % i]
        positions[i] = outputs["out_pos%d" % i]
        if values is not None:
            values[i] = outputs["out_v%d" % i]


def position(positions):
    p = float(positions[0][0])
    if not np.isfinite(p) or p < 0 or p > 512 or p != int(p):
        raise ValueError("position")
    for a in positions[1:]:
        if int(a[0]) != int(p):
            raise ValueError("inconsistent")
    return int(p)


def frame_figures(layers, separate):
    caches0, values0, _ = empty_state(layers, separate)
    bos = np.full(32, 0.5, dtype=np.float32)
    flow_noise = FlowNoise(7, 1000)
    host = []
    for _ in range(2):
        caches, values, positions = empty_state(layers, separate)
        counter = np.zeros(1, dtype=np.float32)
        sequence = np.full((1, 1, 32), np.nan, dtype=np.float32)
        for _ in range(500):
            start = clock()
            model = 0.0
            # Flow-LM step.
            p = position(positions)
            if p + 1 > 512:
                raise ValueError("capacity")
            inputs = {"sequence": sequence, "bos_emb": bos} if not separate else {"sequence": sequence}
            cache_inputs(inputs, caches, values, positions)
            m = clock()
            outputs = {"out_transformer": np.zeros((1, 1, 1024), dtype=np.float32),
                       "out_eos": np.full((1, 1, 1), -10.0, dtype=np.float32)}
            for i in range(layers):
                outputs["out_cache%d" % i] = caches0[i]
                outputs["out_pos%d" % i] = positions[i] + np.float32(1)
                if separate:
                    outputs["out_v%d" % i] = values0[i]
            model += clock() - m
            transformer = outputs["out_transformer"]
            if transformer.size < 1024:
                raise ValueError("transformer")
            logit = float(outputs["out_eos"].reshape(-1)[0])
            update(caches, values, positions, outputs)
            # Flow decoder with its noise.
            draws = flow_noise.frame().reshape(1, 32)
            hidden = np.array(transformer.reshape(-1)[0:1024], dtype=np.float32).reshape(1, 1024)
            inputs = {"transformer_out": hidden, "latent_init": draws}
            m = clock()
            outputs = {"latent_final": inputs["latent_init"] + inputs["transformer_out"][:, 0:32]}
            model += clock() - m
            latent = np.array(outputs["latent_final"].reshape(-1)[0:32], dtype=np.float32)
            # Mimi decoder.
            inputs = {"latent": latent.reshape(1, 32).copy(), "attn0_offset": counter}
            m = clock()
            outputs = {"audio": (latent[np.arange(1920) % 32] + counter[0]).reshape(1, 1, 1920),
                       "var_1": counter + np.float32(1)}
            model += clock() - m
            audio = np.array(outputs["audio"].reshape(-1)[0:1920], dtype=np.float32)
            counter = outputs["var_1"]
            sequence = latent[0:32].reshape(1, 1, 32).copy()
            host.append(clock() - start - model)
            if audio.size != 1920 or logit != -10.0:
                raise ValueError("frame")
    host.sort()
    return host[len(host) // 2], host[int(0.99 * (len(host) - 1))]


def median(body):
    runs = []
    for _ in range(20):
        start = clock()
        body()
        runs.append(clock() - start)
    runs.sort()
    return runs[len(runs) // 2]


ROWS = np.full(300 * 1024, 0.25, dtype=np.float32)
PREFILL_STATE = empty_state(6, False)


def prefill():
    rows = ROWS
    caches, values, _ = PREFILL_STATE
    positions = [np.zeros(1, dtype=np.float32) for _ in range(6)]
    done = 0
    if position(positions) + 300 > 512:
        raise ValueError("capacity")
    while done < 300:
        n = min(300 - done, 256)
        block = np.zeros((1, 256, 1024), dtype=np.float32)
        block.reshape(-1)[0:n * 1024] = rows[done * 1024:(done + n) * 1024]
        inputs = {"conditioning": block, "valid_len": np.array([n], dtype=np.float32)}
        cache_inputs(inputs, caches, values, positions)
        update(caches, values, positions, {**{"out_cache%d" % i: caches[i] for i in range(6)},
                                           **{"out_pos%d" % i: positions[i] + np.float32(n) for i in range(6)}})
        done += n


def host_figures():
    snapshot = [np.full(2 * 125 * 1024, 1.5, dtype=np.float32) for _ in range(24)]

    def from_snapshot():
        caches, positions = [], []
        for layer in snapshot:
            tensor = np.zeros((2, 1, 512, 16, 64), dtype=np.float32)
            flat = tensor.reshape(-1)
            flat[0:125 * 1024] = layer[0:125 * 1024]
            flat[512 * 1024:512 * 1024 + 125 * 1024] = layer[125 * 1024:]
            caches.append(tensor)
            positions.append(np.array([125], dtype=np.float32))

    storage = np.ones(125 * 1024, dtype=np.float16)
    width_major = np.lib.stride_tricks.as_strided(storage, shape=(1, 125, 1024), strides=(0, 2, 250))
    x = np.ones((125, 1024), dtype=np.float32)
    p = np.full((1024, 32), 0.01, dtype=np.float32)
    w = np.full((1024, 32), 0.02, dtype=np.float32)
    return [median(prefill), median(from_snapshot),
            median(lambda: np.ascontiguousarray(width_major[0], dtype=np.float32)),
            median(lambda: (x @ p) @ w.T)]


def main():
    if sys.argv[1] == "frame":
        print("\n".join(repr(v) for v in frame_figures(int(sys.argv[2]), sys.argv[3] == "1")))
    else:
        print("\n".join(repr(v) for v in host_figures()))


if __name__ == "__main__":
    main()
