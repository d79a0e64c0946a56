#!/usr/bin/env python3
"""NumPy transcriptions of PocketTTS host work, for bench_pockettts.

  pockettts_reference.py copies
      Two medians in seconds: a deep copy of a 24-layer voice cache (24 combined float32 tensors of
      2 x 512 x 1024 values) and a copy of a 24-layer float16 snapshot (48 buffers of 524,288 halves).
  pockettts_reference.py streaming LAYERS LAYOUT VOICE_POSITIONS CHUNKS
      The host work of a streaming synthesis, one thread: LAYOUT combined or separate (the flow-LM
      step and conditioner with caches in and out, flow decoder, Mimi decoder) or state (a float16
      voice snapshot restored per chunk, the state model's prefill and generate); CHUNKS is
      TOKENS/FRAMES for each chunk, comma-separated. The models are stand-ins whose time is taken
      out, as the prediction-time counter takes it out of ours. Two calls in one voice, the voice
      cache of the combined and separate layouts kept from the first for the second (the snapshot
      of the state layout is made in each call, as each of ours opens a session); prints for each
      the host seconds in all, the p99 host seconds of one frame and the host part of the time to
      the first frame.
"""
import os
import queue
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../Vocalith/synthesis/pockettts/tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../pockettts_frames"))
# The per-frame host steps of one frame and the pre-drawn seeded noise, shared with the frames
# bench's transcription.
from pockettts_frames_reference import FlowNoise, cache_inputs, position, update  # noqa: E402

clock = time.perf_counter
WIDTH = 1024


def median(body, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        body()
        times.append(time.perf_counter() - start)
    times.sort()
    return times[len(times) // 2]


class Models:
    """Stand-ins for the model calls; their time is summed apart from the host's."""

    def __init__(self):
        self.seconds = 0.0

    def run(self, body):
        start = clock()
        result = body()
        self.seconds += clock() - start
        return result


def handed_out(held, positions, advance):
    """What a zero-cost conditioner or step returns: the same arrays, counters advanced."""
    caches, values = held
    outputs = {}
    for i in range(len(caches)):
        outputs["out_cache%d" % i] = caches[i]
        outputs["out_pos%d" % i] = positions[i] + np.float32(advance)
        if values is not None:
            outputs["out_v%d" % i] = values[i]
    return outputs


def mimi(models, latent, counter):
    """The Mimi decoder call and its host side: the audio copied out, the state carried."""
    inputs = {"latent": latent.reshape(1, 32).copy(), "attn0_offset": counter}
    outputs = models.run(lambda: {"audio": (inputs["latent"].reshape(-1)[np.arange(1920) % 32]
                                            + inputs["attn0_offset"][0]).reshape(1, 1, 1920),
                                  "var_1": inputs["attn0_offset"] + np.float32(1)})
    return np.array(outputs["audio"].reshape(-1)[0:1920], dtype=np.float32), outputs["var_1"]


def block_inputs(embeddings, done, n):
    block = np.zeros((1, 256, WIDTH), dtype=np.float32)
    block.reshape(-1)[0:n * WIDTH] = embeddings[done * WIDTH:(done + n) * WIDTH]
    return block


def snapshot_cache(voice, voice_positions, shape, separate):
    caches, values, positions = [], [], []
    for layer in voice:
        k = np.zeros(shape, dtype=np.float32)
        if separate:
            v = np.zeros(shape, dtype=np.float32)
            k.reshape(-1)[0:voice_positions * WIDTH] = layer[0:voice_positions * WIDTH]
            v.reshape(-1)[0:voice_positions * WIDTH] = layer[voice_positions * WIDTH:]
            values.append(v)
        else:
            k.reshape(-1)[0:voice_positions * WIDTH] = layer[0:voice_positions * WIDTH]
            k.reshape(-1)[512 * WIDTH:512 * WIDTH + voice_positions * WIDTH] = layer[voice_positions * WIDTH:]
        caches.append(k)
        positions.append(np.array([voice_positions], dtype=np.float32))
    return caches, values, positions


def streaming(layers, layout, voice_positions, chunks, kept):
    models = Models()
    flow_noise = FlowNoise(7, sum(count for _, count in chunks))
    table = np.zeros((4001, WIDTH), dtype=np.float32)
    table[:, 0] = np.arange(4001)
    table[:, 1] = 1
    bos = np.full(32, 0.5, dtype=np.float32)
    separate = layout == "separate"
    shape = (1, 512, 16, 64) if separate else (2, 1, 512, 16, 64)
    voice = [np.full(2 * voice_positions * WIDTH, 0.5, dtype=np.float32) for _ in range(layers)]
    held = ([np.zeros(shape, dtype=np.float32) for _ in range(layers)],
            [np.zeros(shape, dtype=np.float32) for _ in range(layers)] if separate else None)
    state = [np.zeros(512 * WIDTH, dtype=np.float16) for _ in range(2 * layers)]
    frames = queue.SimpleQueue()  # the frames cross to the reader
    counter = np.zeros(1, dtype=np.float32)
    snapshot = None
    voice_cache = kept.get("voice_cache")
    host = []
    first = None
    start = clock()
    last = (start, 0.0)

    def frame_out(audio):
        nonlocal first, last
        frames.put(audio)
        frames.get()
        now = clock()
        if first is None:
            first = now - start - models.seconds
        host.append((now - last[0]) - (models.seconds - last[1]))
        last = (now, models.seconds)

    for tokens, count in chunks:
        ids = np.clip(np.arange(tokens) % 1000, 0, len(table) - 1)
        embeddings = np.ascontiguousarray(table[ids]).reshape(-1)
        if layout == "state":
            if snapshot is None:  # the voice in float16, once per session
                snapshot = []
                for layer in voice:
                    for half in (layer[0:voice_positions * WIDTH], layer[voice_positions * WIDTH:]):
                        buffer = np.zeros(512 * WIDTH, dtype=np.float16)
                        buffer[0:voice_positions * WIDTH] = half.astype(np.float16)
                        snapshot.append(buffer)
            for target, source in zip(state, snapshot):
                np.copyto(target, source)
            p = float(voice_positions)
            if int(p) + tokens > 512:
                raise ValueError("capacity")
            done = 0
            while done < tokens:
                n = min(tokens - done, 256)
                inputs = {"conditioning": block_inputs(embeddings, done, n), "valid_len": np.array([n], dtype=np.float32),
                          "position": np.array([p], dtype=np.float32)}

                def prefill():
                    q = int(inputs["position"][0])
                    rows = inputs["conditioning"][0, 0:n, 0]
                    for layer in range(layers):
                        state[2 * layer][(q + np.arange(n)) * WIDTH] = rows
                    return {"new_position": inputs["position"] + inputs["valid_len"]}
                p = float(models.run(prefill)["new_position"][0])
                done += n
            sequence = bos.copy()
            for _ in range(count):
                if int(p) + 1 > 512:
                    raise ValueError("capacity")
                inputs = {"sequence": sequence.reshape(1, 1, 32).copy(), "latent_init": flow_noise.frame().reshape(1, 32),
                          "position": np.array([p], dtype=np.float32)}

                def generate():
                    q = int(inputs["position"][0])
                    for layer in range(layers):
                        state[2 * layer][q * WIDTH] = inputs["sequence"][0, 0, 0]
                    latent = inputs["latent_init"].copy()
                    latent[0, 0] += inputs["position"][0]
                    return {"latent_final": latent, "is_eos": np.array([-10.0], dtype=np.float32)}
                outputs = models.run(generate)
                p += 1
                latent = np.array(outputs["latent_final"].reshape(-1)[0:32], dtype=np.float32)
                if float(outputs["is_eos"][0]) > -4.0:
                    raise ValueError("end of speech")
                audio, counter = mimi(models, latent, counter)
                sequence = latent
                frame_out(audio)
            continue

        if voice_cache is None:  # the cache of the voice snapshot, made on the first chunk and kept
            voice_cache = snapshot_cache(voice, voice_positions, shape, separate)
            kept["voice_cache"] = voice_cache
        caches, values, positions = (list(voice_cache[0]), list(voice_cache[1]) if separate else None,
                                     list(voice_cache[2]))
        if position(positions) + tokens > 512:
            raise ValueError("capacity")
        done = 0
        while done < tokens:
            n = min(tokens - done, 256)
            inputs = {"conditioning": block_inputs(embeddings, done, n), "valid_len": np.array([n], dtype=np.float32)}
            cache_inputs(inputs, caches, values, positions)
            update(caches, values, positions, models.run(lambda: handed_out(held, positions, n)))
            done += n
        sequence = bos.reshape(1, 1, 32).copy() if separate else np.full((1, 1, 32), np.nan, dtype=np.float32)
        for _ in range(count):
            if position(positions) + 1 > 512:
                raise ValueError("capacity")
            inputs = {"sequence": sequence} if separate else {"sequence": sequence, "bos_emb": bos}
            cache_inputs(inputs, caches, values, positions)

            def step():
                outputs = handed_out(held, positions, 1)
                outputs["out_transformer"] = np.zeros((1, 1, WIDTH), dtype=np.float32)
                outputs["out_eos"] = np.full((1, 1, 1), -10.0, dtype=np.float32)
                return outputs
            outputs = models.run(step)
            transformer = outputs["out_transformer"]
            if transformer.size < WIDTH:
                raise ValueError("transformer")
            logit = float(outputs["out_eos"].reshape(-1)[0])
            update(caches, values, positions, outputs)
            if logit > -4.0:
                raise ValueError("end of speech")
            inputs = {"transformer_out": np.array(transformer.reshape(-1)[0:WIDTH], dtype=np.float32).reshape(1, WIDTH),
                      "latent_init": flow_noise.frame().reshape(1, 32)}
            outputs = models.run(lambda: {"latent_final": inputs["latent_init"] + inputs["transformer_out"][:, 0:32]})
            latent = np.array(outputs["latent_final"].reshape(-1)[0:32], dtype=np.float32)
            audio, counter = mimi(models, latent, counter)
            sequence = latent.reshape(1, 1, 32).copy()
            frame_out(audio)
    total = clock() - start - models.seconds
    host.sort()
    return [total, host[int(0.99 * (len(host) - 1))], first]


def main():
    if sys.argv[1] == "streaming":
        chunks = [tuple(int(v) for v in c.split("/")) for c in sys.argv[5].split(",")]
        kept = {}
        figures = [v for _ in range(2) for v in streaming(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), chunks, kept)]
        print("\n".join(repr(v) for v in figures))
        return
    caches = [np.full((2, 1, 512, 16, 64), float(i), dtype=np.float32) for i in range(24)]
    halves = [np.full(524288, i, dtype=np.uint16) for i in range(48)]
    print(median(lambda: [c.copy() for c in caches]))
    print(median(lambda: [np.copy(h) for h in halves]))


if __name__ == "__main__":
    main()
