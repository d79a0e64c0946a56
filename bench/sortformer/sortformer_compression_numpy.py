"""The streaming Sortformer's speaker-cache compression in NumPy, on one thread, for bench_sortformer.

Usage: sortformer_compression_numpy.py PREDS_FILE FRAMES REPEATS
PREDS_FILE holds FRAMES x 4 float32 predictions; the embeddings are 512 wide and carry their frame
index first, the silence mean is -1 throughout, as in the bench. Prints the seconds of REPEATS compressions on the
first line (the best of five rounds), then the sorted picks of one compression (frame index, or -1 for a silence or empty
slot), space-separated. The constants are those of the default configuration.
"""
import sys
import time

import numpy as np

K, N, SIL = 188, 4, 3
THRESH, BOOST_LATEST, STRONG, WEAK, MIN_POS = 0.25, 0.05, 0.75, 1.5, 0.5
MAX_INDEX = 99999


def top_k(scores, k):
    # Highest first, ties to the smaller index (a stable sort of the negated scores).
    order = np.argsort(-scores, kind="stable")
    return order[:k]


def compress(p, emb, silence, out):
    n = p.shape[0]
    per = K // N - SIL
    strong = int(np.float32(per) * np.float32(STRONG))
    weak = int(np.float32(per) * np.float32(WEAK))
    min_pos = int(np.float32(per) * np.float32(MIN_POS))
    t = np.float32(THRESH)
    one_minus = np.log(np.float32(1) - np.clip(p, 0, 1 - t))
    scores = np.log(np.maximum(p, t)) - one_minus + one_minus.sum(axis=1, keepdims=True) + np.log(np.float32(2))
    scores = scores.T.copy()  # speaker-major
    pt = p.T
    scores[np.isnan(scores)] = -np.inf
    positives = ((pt > 0.5) & (scores > 0)).sum(axis=1)
    scores[~(pt > 0.5)] = -np.inf
    overlap = (pt > 0.5) & (scores <= 0) & (positives[:, None] >= min_pos)
    scores[overlap] = -np.inf
    scores[:, K:] += np.float32(BOOST_LATEST)
    for count, amount in ((strong, np.log(np.float32(4))), (weak, np.log(np.float32(2)))):
        if count < 1:
            continue
        for s in range(N):
            finite = np.nonzero(scores[s] != -np.inf)[0]
            if finite.size == 0:
                continue
            chosen = finite[top_k(scores[s, finite], min(n, count))]
            scores[s, chosen] += amount
    scores = np.concatenate([scores, np.full((N, SIL), np.inf, dtype=np.float32)], axis=1)
    flat = scores.reshape(-1)
    picks = top_k(flat, K)
    picks = np.where(flat[picks] == -np.inf, MAX_INDEX, picks)
    picks = np.sort(picks)
    frames = picks % (n + SIL)
    disabled = (picks == MAX_INDEX) | (frames >= n)
    rows = np.where(disabled, 0, frames)
    # Gather the new cache: the frames' embeddings and predictions, silence for disabled slots.
    # Into a buffer kept from call to call, as the C++ side does.
    np.take(emb, rows, axis=0, out=out)
    out[disabled] = silence
    new_preds = p[rows]
    new_preds[disabled] = 0
    return np.where(disabled, -1, frames), out, new_preds


def main():
    frames, repeats = int(sys.argv[2]), int(sys.argv[3])
    p = np.fromfile(sys.argv[1], dtype=np.float32).reshape(frames, N)
    emb = np.zeros((frames, 512), dtype=np.float32)
    emb[:, 0] = np.arange(frames, dtype=np.float32)
    silence = np.full(512, -1.0, dtype=np.float32)
    out = np.empty((K, 512), dtype=np.float32)
    picks = compress(p, emb, silence, out)[0]
    best = float("inf")
    for _ in range(5):  # the best of five rounds: the machine is shared
        start = time.perf_counter()
        for _ in range(repeats):
            compress(p, emb, silence, out)
        best = min(best, time.perf_counter() - start)
    print(best)
    print(" ".join(str(int(x)) for x in picks))


if __name__ == "__main__":
    main()
