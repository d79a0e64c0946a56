"""The Nemotron 3 state update with speaker-cache compression, transcribed to NumPy (vectorised;
ties broken as the C++ code breaks them), timed over the inputs bench_nemotron3 writes.

Usage: update_numpy.py FOLDER REPEATS  ->  prints the seconds of one update. FOLDER holds the
raw float32 arrays NAME.f32 (spkcache, spkcachePreds, fifo, fifoPreds, embeddings, predictions,
highRes, silence) of a state with a full cache and 38 FIFO rows, and one low-latency chunk.
"""
import sys
import time

import numpy as np

f32 = np.float32
K, D, U = 8, 512, 8
C, F, T, S, PERIOD = 264, 40, 13, 1, 40
LN2 = f32(0.6931472)


def compress(cand, cand_p, silence):
    n = cand.shape[0]
    q = C // K - S
    strong, weak, minpos = int(f32(0.75) * f32(q)), int(f32(1.5) * f32(q)), int(f32(0.5) * f32(q))
    theta = f32(0.25)
    a = np.log(np.maximum(cand_p, theta))
    b = np.log(np.maximum(f32(1) - cand_p, theta))
    total = b[:, 0].copy()
    for k in range(1, K):
        total += b[:, k]
    sc = (total[:, None] + (a - b)) + LN2
    sc[np.isnan(sc)] = -np.inf
    pos = ((cand_p > 0.5) & (sc > 0)).sum(axis=0)
    sc[~(cand_p > 0.5)] = -np.inf
    negative = (cand_p > 0.5) & (sc <= 0) & (pos >= minpos)[None, :]
    sc[negative] = -np.inf
    if n > C:
        tail = sc[C:]
        tail[tail != -np.inf] += f32(0.05)
    rows = np.arange(n)
    for count, scale in ((strong, f32(2)), (weak, f32(1))):
        if count < 1:
            continue
        for k in range(K):
            col = sc[:, k]
            order = np.lexsort((rows, -col))[:min(count, n)]
            order = order[col[order] != -np.inf]
            col[order] += scale * LN2
    full = np.concatenate([sc, np.full((S, K), np.inf, dtype=f32)])
    flat = full.T.ravel()
    index = np.arange(flat.size)
    keep = np.lexsort((index, -flat))[:C]
    kept = np.where(flat[keep] == -np.inf, 99999, keep)
    kept = np.sort(np.concatenate([kept, np.full(C - kept.size, 99999)]))
    t = np.where(kept == 99999, -1, kept % (n + S))
    real = (t >= 0) & (t < n)
    out = np.tile(silence, (C, 1))
    out_p = np.zeros((C, K), dtype=f32)
    out[real] = cand[t[real]]
    out_p[real] = cand_p[t[real]]
    return out, out_p


def update(spk, spk_p, fifo, fifo_p, s, f, emb, preds, hires, silence):
    lc, rc = 0, 4
    c = min(max(T - lc, 0), T - lc - rc)
    result = hires[(s + f + lc) * U:(s + f + lc + c) * U]
    ext = np.concatenate([fifo[:f], emb[lc:lc + c]])
    ext_p = np.concatenate([preds[s:s + f], preds[s + f + lc:s + f + lc + c]])
    p = f if c == 0 else (min(max(f + c - F, PERIOD), f + c) if f + c > F else 0)
    new_fifo = np.zeros((F, D), dtype=f32)
    new_fifo_p = np.zeros((F, K), dtype=f32)
    new_fifo[:f + c - p] = ext[p:]
    new_fifo_p[:f + c - p] = ext_p[p:]
    cand = np.concatenate([spk[:s], ext[:p]])
    cand_p = np.concatenate([spk_p[:s], ext_p[:p]])
    spk, spk_p = compress(cand, cand_p, silence)
    return result, spk, spk_p, new_fifo, new_fifo_p


def main():
    folder, repeats = sys.argv[1], int(sys.argv[2])

    def read(name, columns):
        return np.fromfile("%s/%s.f32" % (folder, name), dtype=f32).reshape(-1, columns)

    args = [read("spkcache", D), read("spkcachePreds", K), read("fifo", D), read("fifoPreds", K)]
    emb, preds, hires = read("embeddings", D), read("predictions", K), read("highRes", K)
    silence = read("silence", D)[0]
    update(*args, C, 38, emb, preds, hires, silence)  # warm-up
    start = time.perf_counter()
    for _ in range(repeats):
        update(*args, C, 38, emb, preds, hires, silence)
    print((time.perf_counter() - start) / repeats)


if __name__ == "__main__":
    main()
