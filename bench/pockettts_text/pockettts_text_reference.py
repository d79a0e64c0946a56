#!/usr/bin/env python3
"""The reference of bench_pockettts_text, in plain Python on python3-sentencepiece and NumPy.

chunk <tokenizer.model> <budget> <preferred> <position> <paragraphs file> <passes>
    The PocketTTS chunker (normalisation, sentences, clauses, word groups, merging, with marks
    alone joined to their sentence), each fit test preparing and encoding the whole candidate.
    Prints the seconds the chunking took over all passes and the number of chunks of one pass.
load <language root> <voice>...
    numpy.fromfile of the small constants files, a numpy.memmap of the text embedding table and
    the tokenizer's load, then each voice's safetensors header by json and a numpy.memmap view of
    each of its tensors: the same work as ours, which keeps views of its files' mappings. Prints the
    seconds of each load, then of each load followed by one read of every value it viewed (a sum),
    the cost the first synthesis step adds.
"""
import json
import math
import re
import struct
import sys
import time
import unicodedata

ENGLISH = set("dr mr mrs ms prof sr jr st vs etc inc ltd co corp dept univ govt approx avg est gen gov hon sgt cpl "
              "pvt capt lt col maj cmdr adm rev sen rep".split())
WS = re.compile(r"\s+")


def is_number(ch):
    return unicodedata.category(ch[0]).startswith("N")


def is_letter(ch):
    return unicodedata.category(ch[0]).startswith("L")


def normalize(t):
    t = t.strip()
    t = t.replace("\u2018", "'").replace("\u2019", "'").replace("\u201c", '"').replace("\u201d", '"')
    return WS.sub(" ", t)


def prepare(t, mid):
    t = normalize(t)
    if not mid:
        while t and t[-1] in ",;:":
            t = t[:-1]
        t = t.strip(" ")
        if t and is_letter(t[0]):
            t = t[0].upper() + t[1:]
        if t and t[-1] not in ".!?":
            t += "."
    words = [w for w in t.split(" ") if w]
    if not mid and len(words) < 5:
        return " " * 8 + t, 3
    return t, 1


def estimated_frames(p):
    return max(1, math.ceil((len(p.split()) * 0.5 + 2.0) * 12.5))


class Chunker:
    def __init__(self, sp, budget, position):
        self.sp, self.budget, self.position = sp, budget, position

    def count(self, s):
        return len(self.sp.encode(s)) if s else 0

    def fits(self, c, mid):
        p, _ = prepare(c, mid)
        n = self.count(p)
        return n <= self.budget and self.position + n + estimated_frames(p) <= 512

    def sentences(self, s):
        out, a = [], ""
        for i, ch in enumerate(s):
            a += ch
            if ch in "!?":
                pass
            elif ch == ".":
                before = a.strip(" \t")[:-1]
                pieces = [w for w in before.split(" ") if w]
                w = pieces[-1] if pieces else ""
                if w.lower() in ENGLISH:
                    continue
                if len(w) == 1 and w.isupper() and is_letter(w):
                    continue
                if i + 1 < len(s) and is_number(s[i + 1]):
                    continue
            else:
                continue
            t = a.strip(" \t")
            if t:
                out.append(t)
            a = ""
        t = a.strip(" \t")
        if t:
            out.append(t)
        return out

    def clauses(self, x):
        out, a = [], ""
        for i, ch in enumerate(x):
            a += ch
            if ch not in ",;:":
                continue
            if ch == "," and 0 < i < len(x) - 1 and is_number(x[i - 1]) and is_number(x[i + 1]):
                continue
            t = a.strip(" \t")
            if t:
                out.append(t)
            a = ""
        t = a.strip(" \t")
        if t:
            out.append(t)
        return out

    def by_words(self, k):
        words = [w for w in k.split(" ") if w]
        if len(words) < 2:
            return [k]
        groups, current = [], []
        for v in words:
            if self.fits(" ".join(current + [v]), False):
                current.append(v)
            elif not current:
                current = [v]
            else:
                groups.append(" ".join(current))
                current = [v]
        if current:
            groups.append(" ".join(current))
        if len(groups) >= 2:
            last, before = groups[-1].split(" "), groups[-2].split(" ")
            if len(last) == 1 and len(before) >= 2:
                nb, nl = " ".join(before[:-1]), before[-1] + " " + groups[-1]
                if self.fits(nb, False) and self.fits(nl, False):
                    groups[-2], groups[-1] = nb, nl
        return groups

    def long_sentence(self, x):
        pieces, current = [], ""
        for k in self.clauses(x):
            c = k if not current else current + " " + k
            if self.fits(c, False):
                current = c
                continue
            if current:
                pieces.append(current)
            if self.fits(k, False):
                current = k
            else:
                pieces.extend(self.by_words(k))
                current = ""
        if current:
            pieces.append(current)
        return pieces or [x]

    def chunk(self, text, preferred):
        target = min(preferred, self.budget)
        s = normalize(text)
        if self.count(s) <= target and self.fits(s, False):
            return [(s, False)]
        joined, pending = [], ""
        for x in self.sentences(s):
            if not any(is_letter(c) or is_number(c) for c in x):
                if joined:
                    joined[-1] += x
                else:
                    pending += x
            else:
                joined.append(pending + x)
                pending = ""
        if pending:
            joined.append(pending)
        items = []
        for x in joined:
            if self.fits(x, False):
                items.append((x, False))
            else:
                items.extend((p, i > 0) for i, p in enumerate(self.long_sentence(x)))
        if not items:
            return [(s, False)]
        chunks, (ct, cm) = [], items[0]
        for yt, ym in items[1:]:
            c = ct + " " + yt
            if ym != cm or self.count(c) > target or not self.fits(c, cm):
                chunks.append((ct, cm))
                ct, cm = yt, ym
            else:
                ct = c
        chunks.append((ct, cm))
        return chunks


def chunk_main(model, budget, preferred, position, paragraphs_file, passes):
    import sentencepiece
    sp = sentencepiece.SentencePieceProcessor(model_file=model)
    with open(paragraphs_file, encoding="utf-8") as f:
        paragraphs = [line.rstrip("\n") for line in f if line.strip()]
    chunker = Chunker(sp, int(budget), int(position))
    start = time.perf_counter()
    count = 0
    for _ in range(int(passes)):
        count = sum(len(chunker.chunk(p, int(preferred))) for p in paragraphs)
    print(time.perf_counter() - start, count)


def load_main(root, voices):
    import numpy
    import sentencepiece
    c = root + "/constants_bin/"
    loads, touched = [], []
    start = time.perf_counter()
    bos = numpy.fromfile(c + "bos_emb.bin", dtype="<f4")
    table = numpy.memmap(c + "text_embed_table.bin", dtype="<f4", mode="r").reshape(-1, 1024)
    before = numpy.fromfile(c + "bos_before_voice.bin", dtype="<f4")
    sp = sentencepiece.SentencePieceProcessor(model_file=c + "tokenizer.model")
    assert bos.size == 32 and table.shape[0] == 4001 and before.size == 1024 and sp.get_piece_size() > 0
    loads.append(time.perf_counter() - start)
    numpy.add.reduce(table, axis=None)
    touched.append(time.perf_counter() - start)
    for voice in voices:
        start = time.perf_counter()
        path = c + voice + ".safetensors"
        with open(path, "rb") as f:
            n = struct.unpack("<Q", f.read(8))[0]
            header = json.loads(f.read(n))
        layers = []
        for key in sorted(header):
            if key.endswith(".self_attn/cache"):
                begin, end = header[key]["data_offsets"]
                layers.append(numpy.memmap(path, dtype="<f4", mode="r", offset=8 + n + begin, shape=((end - begin) // 4,)))
        assert layers
        loads.append(time.perf_counter() - start)
        for layer in layers:
            numpy.add.reduce(layer)
        touched.append(time.perf_counter() - start)
    print("\n".join(repr(v) for v in loads + touched))


if __name__ == "__main__":
    if sys.argv[1] == "chunk":
        chunk_main(*sys.argv[2:8])
    else:
        load_main(sys.argv[2], sys.argv[3:])
