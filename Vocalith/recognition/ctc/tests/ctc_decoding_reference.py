#!/usr/bin/python3
"""Reference CTC decoders in NumPy (single precision throughout, as the C++ decoders compute).

  ctc_decoding_reference.py goldens <folder>
      writes ctc_decoding.arpa and ctc_decoding_goldens.txt (the decoding tests read them)
  ctc_decoding_reference.py beam <matrix.f32> <frames> <width> <vocab.txt> <model.arpa> \
          <beamWidth> <lmWeight> <wordBonus> <blankId> <tokenCandidates>
      decodes a raw little-endian float32 matrix and prints the seconds taken, then the text

Tie rule, the same as the C++ search: beams are visited in beam-set order; within a beam the
blank extension comes first, then the candidates (higher log-probability first, lower id among
equals); the first contribution to reach a prefix creates its entry and keeps its language-model
state; next beams are sorted stably (Python dicts keep insertion order), and the final pick is the
first beam of the highest total.
"""

import math
from array import array
import sys
import time

import numpy as np

F = np.float32
NEG_INF = F(-np.inf)
LN10 = F(math.log(10.0))
UNK = F(-23.026)
MARK = "\u2581"


def log_add_exp(a, b):
    if a == NEG_INF:
        return b
    if b == NEG_INF:
        return a
    m = a if a > b else b
    return F(m + np.log(F(np.exp(F(a - m)) + np.exp(F(b - m)))))


def rank(v):
    return NEG_INF if np.isnan(v) else v


class Arpa:
    def __init__(self, path):
        self.unigrams, self.bigrams = {}, {}
        section = ""
        with open(path, "rb") as f:
            for raw in f.read().split(b"\n"):
                line = raw.decode("utf-8").strip()
                if not line or line.startswith("\\data\\"):
                    continue
                if line == "\\end\\":
                    break
                if line.startswith("\\"):
                    section = line
                    continue
                if line.startswith("ngram "):
                    continue
                fields = line.split()
                uni, bi = section == "\\1-grams:", section == "\\2-grams:"
                if not (uni and len(fields) >= 2) and not (bi and len(fields) >= 3):
                    continue
                lp = F(float(fields[0])) * LN10
                at = 2 if uni else 3
                bo = F(float(fields[at])) * LN10 if len(fields) > at else F(0)
                if uni:
                    self.unigrams[fields[1]] = (F(lp), F(bo))
                else:
                    self.bigrams.setdefault(fields[1], {})[fields[2]] = (F(lp), F(bo))

    def score(self, word, prev):
        backoff = F(0)
        if prev is not None:
            entry = self.bigrams.get(prev, {}).get(word)
            if entry is not None:
                return entry[0]
            if prev in self.unigrams:
                backoff = self.unigrams[prev][1]
        u = self.unigrams.get(word)
        return F(backoff + (u[0] if u is not None else UNK))


def decode_ids(ids, vocab):
    text = "".join(vocab[i] for i in ids if i in vocab).replace(MARK, " ")
    return text.strip(" \t")


def greedy(rows, vocab, blank):
    emitted, previous = [], -1
    for row in rows:
        if len(row) == 0:
            continue
        token = int(np.argmax(row))  # first of equal maxima
        if token != blank and token != previous:
            emitted.append(token)
        previous = token
    return decode_ids(emitted, vocab)


class Beam:
    __slots__ = ("node", "last", "pb", "pnb", "lm", "word", "prev")

    def __init__(self, node, last, lm, word, prev):
        self.node, self.last, self.lm, self.word, self.prev = node, last, lm, word, prev
        self.pb = self.pnb = NEG_INF

    def acoustic(self):
        return log_add_exp(self.pb, self.pnb)

    def total(self):
        return F(self.acoustic() + self.lm)


def beam_search(rows, vocab, lm, beam_width, lm_weight, word_bonus, blank, token_candidates):
    """Prefixes are nodes of a table of (parent, token), so equal prefixes are equal numbers and
    no prefix is copied or hashed whole."""
    lm_weight, word_bonus = F(lm_weight), F(word_bonus)
    if len(rows) == 0 or len(rows[0]) == 0:
        return ""
    width = len(rows[0])
    ids = np.array([v for v in range(width) if v != blank], dtype=np.int64)
    parents, tokens = array("i", [-1]), array("i", [-1])
    root = Beam(0, None, F(0), "", None)
    root.pb = F(0)
    beams = [root]
    for row in rows:
        row = np.asarray(row, dtype=F)
        b = row[blank] if 0 <= blank < width else NEG_INF
        ranked = np.where(np.isnan(row), NEG_INF, row)
        cands = ids[np.argsort(-ranked[ids], kind="stable")][:token_candidates]
        child = {(parents[e.node], e.last): e.node for e in beams if e.node > 0}
        nxt = {}

        def reach(node, pb, pnb, make):
            e = nxt.get(node)
            if e is None:
                e = make()
                e.node, e.pb, e.pnb = node, pb, pnb
                nxt[node] = e
            else:
                e.pb, e.pnb = log_add_exp(e.pb, pb), log_add_exp(e.pnb, pnb)

        for beam in beams:
            ac = beam.acoustic()
            same = lambda: Beam(beam.node, beam.last, beam.lm, beam.word, beam.prev)
            reach(beam.node, F(ac + b), NEG_INF, same)
            for c in cands:
                c = int(c)
                q = row[c]
                piece = vocab.get(c, "")
                ext = child.get((beam.node, c))
                if ext is None:
                    parents.append(beam.node)
                    tokens.append(c)
                    ext = len(parents) - 1

                def extended():
                    lm_score, word, prev = beam.lm, beam.word, beam.prev
                    if lm is not None and piece.startswith(MARK):
                        if beam.word:
                            lm_score = F(lm_score + F(F(lm_weight * lm.score(beam.word, beam.prev)) + word_bonus))
                            prev = beam.word
                        word = piece[1:]
                    elif lm is not None:
                        word = beam.word + piece
                    return Beam(ext, c, lm_score, word, prev)

                if c == beam.last:
                    reach(beam.node, NEG_INF, F(beam.pnb + q), same)
                    reach(ext, NEG_INF, F(beam.pb + q), extended)
                else:
                    reach(ext, NEG_INF, F(ac + q), extended)
        ordered = sorted(nxt.values(), key=lambda e: -rank(e.total()))  # stable
        beams = ordered[:beam_width]
    if lm is not None:
        for e in beams:
            if e.word:
                e.lm = F(e.lm + F(F(lm_weight * lm.score(e.word, e.prev)) + word_bonus))
    best = None
    for e in beams:
        if best is None or rank(e.total()) > rank(best.total()):
            best = e
    if best is None:
        return ""
    prefix, node = [], best.node
    while node > 0:
        prefix.append(tokens[node])
        node = parents[node]
    return decode_ids(reversed(prefix), vocab)


# Pieces of the golden cases: words from a few syllables.
PIECES = ["\u2581ka", "\u2581to", "\u2581mi", "ra", "no", "su", "\u2581", "ka", "to", "mi"]
ARPA = """\\data\\
ngram 1=7
ngram 2=6

\\1-grams:
-1.2\tka\t-0.3
-1.0\ttora\t-0.2
-1.5\tmino\t-0.4
-0.9\tmisu\t-0.1
-2.0\tkasu
-1.1\tto\t-0.25
-3.0\t<unk>

\\2-grams:
-0.3\tka tora
-0.2\ttora mino
-0.6\tmino ka
-0.4\tmisu tora
-0.5\tto misu
-0.7\tkasu to

\\end\\
"""


def golden_cases():
    rng = np.random.default_rng(20261214)
    cases = []
    specs = [
        # name, frames, with model, beam, weight, bonus, blank offset, candidates, peakiness
        ("plain", 40, False, 4, 0.0, 0.0, 0, 3, 2.0),
        ("model", 60, True, 8, 0.5, 1.0, 0, 5, 2.5),
        ("strong-model", 50, True, 6, 1.5, 0.5, 0, 4, 1.5),
        ("wide", 80, True, 16, 0.3, 2.0, 0, 11, 3.0),
        ("blank-out-of-range", 30, True, 5, 0.8, 0.0, 1, 4, 2.0),
        ("peaky", 70, True, 10, 1.0, 1.5, 0, 6, 6.0),
        ("all-ties", 12, True, 7, 1.0, 0.5, 0, 4, 0.0),  # every token equally likely: the tie rule decides
    ]
    width = len(PIECES) + 1
    for name, frames, with_model, beam, weight, bonus, blank_offset, cands, peak in specs:
        logits = rng.normal(size=(frames, width)) * peak
        logits[:, width - 1] += 1.0  # blank a little more likely, as in real output
        rows = (logits - np.log(np.exp(logits).sum(axis=1, keepdims=True))).astype(F)
        blank = width - 1 + blank_offset
        cases.append((name, rows, with_model, beam, weight, bonus, blank, cands))
    return cases


def write_goldens(folder):
    vocab = {i: p for i, p in enumerate(PIECES)}
    arpa_path = f"{folder}/ctc_decoding.arpa"
    with open(arpa_path, "w") as f:
        f.write(ARPA)
    lm = Arpa(arpa_path)
    with open(f"{folder}/ctc_decoding_goldens.txt", "w") as out:
        out.write("# Written by ctc_decoding_reference.py goldens; do not edit.\n")
        for name, rows, with_model, beam, weight, bonus, blank, cands in golden_cases():
            out.write(f"case {name}\n")
            out.write(f"params {beam} {F(weight)} {F(bonus)} {blank} {cands} {int(with_model)}\n")
            out.write(f"vocab {len(vocab)}\n")
            for i, p in vocab.items():
                out.write(f"{i} {p}\n")
            out.write(f"frames {len(rows)} {len(rows[0])}\n")
            for row in rows:
                out.write(" ".join(str(F(v)) for v in row) + "\n")
            out.write(f"greedy {greedy(rows, vocab, blank)}\n")
            text = beam_search(rows, vocab, lm if with_model else None, beam, weight, bonus, blank, cands)
            out.write(f"beam {text}\n")
            out.write("end\n")


def run_beam(args):
    path, frames, width, vocab_path, arpa_path = args[0], int(args[1]), int(args[2]), args[3], args[4]
    beam, weight, bonus, blank, cands = int(args[5]), float(args[6]), float(args[7]), int(args[8]), int(args[9])
    rows = np.fromfile(path, dtype="<f4").reshape(frames, width)
    vocab = {}
    with open(vocab_path, encoding="utf-8") as f:
        for line in f:
            i, p = line.rstrip("\n").split(" ", 1)
            vocab[int(i)] = p
    lm = Arpa(arpa_path)
    start = time.perf_counter()
    text = beam_search(rows, vocab, lm, beam, weight, bonus, blank, cands)
    print(f"{time.perf_counter() - start:.6f}")
    print(text)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "goldens":
        write_goldens(sys.argv[2])
    elif len(sys.argv) == 12 and sys.argv[1] == "beam":
        run_beam(sys.argv[2:])
    else:
        sys.exit(__doc__)
