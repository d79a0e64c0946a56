#!/usr/bin/env python3
"""NumPy transcriptions for the Kokoro runtime benchmark, one thread; each figure is the fastest of
REPEAT calls after a warm-up, as the benchmark takes its own.

  kokoro_runtime_reference.py host legacy|v3full|v3fast N T REPEAT
      the host work of one synthesis: input building, duration rounding and expansion bookkeeping,
      and the element-type conversions of every stage output of a run with N tokens and T frames
      (v3fast adds the native source, the bucket resizes and "har"); prints "seconds <s>".
  kokoro_runtime_reference.py astype COUNT REPEAT
      float32 -> float16 and float16 -> float32 of COUNT elements; prints "seconds16 <s> seconds32 <s>".
"""
import sys
import time

import numpy as np

import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "native", os.path.join(here, "..", "..", "Vocalith", "synthesis", "kokoro", "tests", "runtime", "native_source_reference.py"))
native = importlib.util.module_from_spec(spec)
spec.loader.exec_module(native)

f16, f32, i32 = np.float16, np.float32, np.int32


def outputs(n, t):
    """Arrays shaped as the stand-ins' outputs (float32, as the models return them)."""
    rng = np.random.default_rng(1)
    return {
        "bert_dur": rng.standard_normal((1, n, 768), dtype=f32),
        "duration": np.full((1, n), t / n, dtype=f32),
        "d": rng.standard_normal((1, n, 640), dtype=f32),
        "t_en": rng.standard_normal((1, 512, n), dtype=f32),
        "en": rng.standard_normal((1, 640, t), dtype=f32),
        "asr": rng.standard_normal((1, 512, t), dtype=f32),
        "F0": np.full((1, 2 * t), 120.0, dtype=f32),
        "N": rng.standard_normal((1, 2 * t), dtype=f32),
        "x_source_0": rng.standard_normal((1, 1, 2 * t), dtype=f32),
        "x_source_1": rng.standard_normal((1, 1, 2 * t), dtype=f32),
        "x_pre": rng.standard_normal((1, 22, 120 * t + 1), dtype=f32),
        "audio": rng.standard_normal((1, 600 * t), dtype=f32),
        "features": rng.standard_normal((1, 8, 2 * 200), dtype=f32).astype(f16),
    }


def resize(a, length):
    out = np.zeros(a.shape[:-1] + (length,), dtype=f16)
    k = min(a.shape[-1], length)
    out[..., :k] = a[..., :k]
    return out


def host(kind, n, t, o, params):
    ids = np.arange(n, dtype=i32).reshape(1, n) % 178
    mask = np.ones((1, n), dtype=i32)
    style = np.linspace(-1, 1, 256, dtype=f32)
    style_s = style[128:].reshape(1, 128).astype(f16)
    timbre16 = style[:128].reshape(1, 128).astype(f16)
    timbre32 = style[:128].reshape(1, 128).copy()
    speed = np.array([1.0], dtype=f32).astype(f16)
    bert = o["bert_dur"].astype(f16)
    dur = o["duration"].reshape(-1)
    if not np.all(np.isfinite(dur)):
        raise ValueError
    frames = np.clip(np.sign(dur) * np.floor(np.abs(dur) + 0.5), 1, 2000).astype(i32)
    total = int(frames.astype(np.int64).sum())
    pred = frames.reshape(1, n)
    d = o["d"].astype(f16)
    t_en = o["t_en"].astype(f16)
    asr = o["asr"].astype(f16)
    en = o["en"].astype(f16)
    f0 = o["F0"]
    f0_16 = f0.astype(f16)
    n16 = o["N"].astype(f16)
    if kind == "v3fast":
        wave = native.harmonic_source(f0.reshape(-1), params[0], params[1])
        har = native.source_features(wave, params[2], params[3]).reshape(1, 22, -1)
        dmask = np.zeros((1, 1, 200), dtype=f16)
        dmask[..., :t] = 1
        resize(asr, 200), resize(f0_16, 400), resize(n16, 400)
        feats = resize(o["features"], 2 * t)
        samples = o["audio"].reshape(-1).copy()
    else:
        # Outputs that already are dense float32 are passed on as they are, as the runtime does.
        f0_32 = f0.astype(f32, copy=False)
        s0 = o["x_source_0"].astype(f16)
        s1 = o["x_source_1"].astype(f16)
        x_pre = o["x_pre"].astype(f32, copy=False)
        samples = o["audio"].reshape(-1).copy()
    if not np.all(np.isfinite(samples)):
        raise ValueError
    return total


def fastest(repeat, call):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    if sys.argv[1] == "astype":
        count, repeat = int(sys.argv[2]), int(sys.argv[3])
        a32 = np.random.default_rng(2).standard_normal(count, dtype=f32)
        a16 = a32.astype(f16)
        a32.astype(f16), a16.astype(f32)
        print("seconds16", fastest(repeat, lambda: a32.astype(f16)), "seconds32", fastest(repeat, lambda: a16.astype(f32)))
        return
    kind, n, t, repeat = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    import json
    p = json.load(open(sys.argv[6])) if len(sys.argv) > 6 else None
    params = None
    if p:
        params = (np.array(p["linear_weights"], dtype=f32), f32(p["linear_bias"]),
                  np.array(p["real_basis"], dtype=f32), np.array(p["imag_basis"], dtype=f32))
    o = outputs(n, t)
    host(kind, n, t, o, params)
    print("seconds", fastest(repeat, lambda: host(kind, n, t, o, params)))


if __name__ == "__main__":
    main()
