"""The Supertonic-3 manager's host work per chunk as NumPy would do it, for bench_supertonic_manager:
the request cut into chunks, each chunk's tagged ids and mask, the style tensors, the speed-scaled
duration, the latent's length, the noise (24-bit uniforms, Box-Muller), the padding to the bucket,
the eight step inputs, the crop, the waveform read and cut, and the joins with silences. The models
cost nothing here, as the zero-cost stand-ins cost nothing there.

Usage: supertonic_manager_reference.py TEXT_REFERENCE_SCRIPT TEXT CALLS
Prints the median seconds per chunk over the calls after three of warm-up, then the chunk count.
"""
import importlib.util
import sys
import time

import numpy as np

spec = importlib.util.spec_from_file_location("text_reference", sys.argv[1])
ref = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ref)

TEXT, CALLS = sys.argv[2], int(sys.argv[3])
T, C, K, RATE, STEPS, SPEED, SILENCE = 128, 144, 3072, 44100, 8, np.float32(1.05), np.float32(0.05)
INDEXER = list(range(0x0800)) + [-1] * (0x1100 - 0x0800) + list(range(0x1100, 0x1200))
TTL = (np.arange(50 * 256) % 64 / 64 + 3).astype(np.float32)
DP = (np.arange(8 * 16) % 64 / 64 + 3).astype(np.float32)
chunk_text = ref.chunker()
rng = np.random.default_rng()


def chunk_audio(chunk):
    ids, mask = ref.ids_of(ref.tagged(chunk, "en"), INDEXER)
    ids = np.clip(np.array(ids, dtype=np.int64), -2**31, 2**31 - 1).astype(np.int32).reshape(1, T)
    mask = np.array(mask, dtype=np.float32).reshape(1, 1, T)
    ttl, dp = TTL.reshape(1, 50, 256).copy(), DP.reshape(1, 8, 16).copy()
    predicted = np.float32(mask.sum()) * np.float32(0.1)  # the stand-in's answer
    duration = max(predicted / SPEED, np.float32(0.05))
    wav_length = int(np.float32(duration) * np.float32(RATE))
    length = (wav_length + K - 1) // K
    u = (rng.integers(0, 1 << 24, size=2 * C * length, dtype=np.uint32) * np.float32(2.0 ** -24)).astype(np.float32)
    noise = (np.sqrt(np.float32(-2) * np.log(np.maximum(u[0::2], np.float32(1e-4))))
             * np.cos(np.float32(6.283185) * u[1::2])).astype(np.float32).reshape(1, C, length)
    bucket = next(b for b in (128, 256, 512) if length <= b)
    latent = np.zeros((1, C, bucket), dtype=np.float32)
    latent[:, :, :length] = noise
    latent_mask = np.zeros((1, 1, bucket), dtype=np.float32)
    latent_mask[..., :length] = 1
    total = np.array([STEPS], dtype=np.float32)
    for step in range(STEPS):
        current = np.array([step], dtype=np.float32)
        latent = np.zeros((1, C, bucket), dtype=np.float32)  # the estimator's output (model side)
    cropped = latent[:, :, :length].copy()
    wav = np.zeros((1, length * K), dtype=np.float32)  # the vocoder's output (model side)
    samples = wav.reshape(-1).copy()
    return samples[:min(samples.size, wav_length)], duration


def request():
    pieces, total = [], np.float32(0)
    silence = np.zeros(int(SILENCE * np.float32(RATE)), dtype=np.float32)
    chunks = chunk_text(TEXT, 70)
    for i, chunk in enumerate(chunks):
        samples, duration = chunk_audio(chunk)
        if i:
            pieces.append(silence)
            total = total + (duration + SILENCE)
        else:
            total = duration
        pieces.append(samples)
    return np.concatenate(pieces), total, len(chunks)


times = []
for _ in range(CALLS):
    start = time.perf_counter()
    _, _, chunks = request()
    times.append((time.perf_counter() - start) / chunks)
print(sorted(times[3:])[len(times[3:]) // 2])
print(chunks)
