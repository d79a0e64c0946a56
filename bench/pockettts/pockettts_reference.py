#!/usr/bin/env python3
"""NumPy copies of the bytes a PocketTTS session copies per chunk, for bench_pockettts.

  pockettts_reference.py copies

Prints two medians in seconds: a deep copy of a 24-layer voice cache (24 combined float32 tensors of
2 x 512 x 1024 values) and a copy of a 24-layer float16 snapshot (48 buffers of 524,288 halves).
"""
import time

import numpy as np


def median(body, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        body()
        times.append(time.perf_counter() - start)
    times.sort()
    return times[len(times) // 2]


def main():
    caches = [np.full((2, 1, 512, 16, 64), float(i), dtype=np.float32) for i in range(24)]
    halves = [np.full(524288, i, dtype=np.uint16) for i in range(48)]
    print(median(lambda: [c.copy() for c in caches]))
    print(median(lambda: [np.copy(h) for h in halves]))


if __name__ == "__main__":
    main()
