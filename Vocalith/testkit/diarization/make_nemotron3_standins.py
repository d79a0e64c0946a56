"""Writes TorchScript stand-ins of the Nemotron 3 graphs (compiled folders with coremldata.bin,
model.json and model.pt), with the tensor contract of Nemotron3StandIns.h and its "index"
behaviour:

  OUTPUT_DIR/B/monolithic/v2/Nemotron3Diarizer_low.mlmodelc     chunkLen 9, right 4, FIFO 264
  OUTPUT_DIR/B/monolithic/v2/Nemotron3Diarizer_fast.mlmodelc    chunkLen 9, right 4, FIFO 40
  OUTPUT_DIR/B/split/Nemotron3Diarizer_s32_split.mlmodelc       chunkLen 32, right 4, FIFO 40

for each behaviour B ("index", "voice"; the speaker cache holds 264 rows in each).
Usage: make_nemotron3_standins.py OUTPUT_DIR

An encoder frame's embedding is the mean of its 8 mel frames in its first 128 values, zeros
after; the packed sequence is the cache's valid rows, the FIFO's valid rows and the chunk's rows
(split: the packed rows under the mask); a row's 8 probabilities are its embedding's first 8
values, rows past the sequence give zeros. Each 10 ms row repeats its row in slots 0..6 and holds
its sub-row (0..7) in slot 7: the scripted twin's outputs. "voice" gives slot 0, 1 or 2 (0.9,
the others 0.02) by the pitch band of the row's fundamental, the scripted twin's harmonic comb
(a linear map of the mean log-mel frame, computed here in double precision), and 0.02 everywhere
for a quiet row; its 10 ms rows repeat their row.
"""
import math
import json
import os
import sys
from typing import Tuple

import torch

K, D, MEL, SUB, UP = 8, 512, 128, 8, 8


def mel_band(hz):
    step = math.log(6.4) / 27.0
    mel = hz * 3.0 / 200.0 if hz < 1000 else 15.0 + math.log(hz / 1000.0) / step
    top = 15.0 + math.log(8.0) / step
    return mel / (top / 129.0) - 1.0


def add_band(column, band, sign):
    i = min(max(int(math.floor(band)), 0), MEL - 2)
    fraction = min(max(band - i, 0.0), 1.0)
    column[i] += sign * (1 - fraction)
    column[i + 1] += sign * fraction


def comb_weights(divisor):
    """Columns of the scripted twin's comb score for each candidate fundamental / divisor."""
    columns = []
    f = 80.0
    while f <= 400:
        column = [0.0] * MEL
        f0 = f / divisor if divisor != 1 else f
        h = 1
        while h * f0 < 800:
            add_band(column, mel_band(h * f0), 1.0)
            add_band(column, mel_band((h + 0.5) * f0), -1.0)
            h += 1
        columns.append(column)
        f *= 1.02
    return torch.tensor(columns, dtype=torch.float64).t().contiguous()


def candidates():
    values = []
    f = 80.0
    while f <= 400:
        values.append(f)
        f *= 1.02
    return torch.tensor(values, dtype=torch.float64)


class Voice(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.register_buffer("comb", comb_weights(1))
        self.register_buffer("third", comb_weights(3))
        self.register_buffer("f0s", candidates())

    def forward(self, e: torch.Tensor) -> torch.Tensor:
        low_max = e[:, 1:43].max(1).values
        under = e[:, 2:10].max(1).values
        x = e[:, :128].double()
        scores = x @ self.comb
        best = scores.argmax(1)
        top = scores.gather(1, best.unsqueeze(1)).squeeze(1)
        f0 = self.f0s[best]
        third = (x @ self.third).gather(1, best.unsqueeze(1)).squeeze(1)
        f0 = torch.where((f0 >= 230) & (third >= 0.4 * top), f0 / 3, f0)
        voice = torch.where(f0 < 130, 0, torch.where(f0 < 230, 1, 2))
        voice = torch.where((voice == 2) & (under - low_max > -2.5), 0, voice)
        voice = torch.where(low_max <= -11.0, -1, voice)
        slots = torch.arange(8).unsqueeze(0)
        return torch.where(slots == voice.unsqueeze(1), 0.9, 0.02).to(torch.float32)


def tenms(preds: torch.Tensor, used: int) -> torch.Tensor:
    n = preds.shape[0]
    hires = preds.repeat_interleave(8, dim=0)
    sub = (torch.arange(n * 8) % 8).to(torch.float32)
    hires[:, 7] = torch.where(torch.arange(n * 8) < used * 8, sub, torch.zeros_like(sub))
    return hires


class Monolithic(torch.nn.Module):
    def __init__(self, frames: int, cache: int, fifo: int, voice: bool):
        super().__init__()
        self.frames = frames
        self.packed = cache + fifo + frames
        self.voice = voice
        self.cue = Voice()

    def forward(self, chunk: torch.Tensor, chunk_lengths: torch.Tensor, spkcache: torch.Tensor,
                spkcache_lengths: torch.Tensor, fifo: torch.Tensor, fifo_lengths: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
        embs = torch.zeros(self.frames, 512)
        embs[:, :128] = chunk[0].reshape(self.frames, 8, 128).sum(1) / 8
        s = int(spkcache_lengths[0])
        f = int(fifo_lengths[0])
        rows = torch.cat([spkcache[0, :s, :128], fifo[0, :f, :128], embs[:, :128]], 0)
        used = s + f + self.frames
        preds = torch.zeros(self.packed, 8)
        if self.voice:
            preds[:used] = self.cue(rows)
            return preds.unsqueeze(0), preds.repeat_interleave(8, dim=0).unsqueeze(0), embs.unsqueeze(0)
        preds[:used] = rows[:, :8]
        return preds.unsqueeze(0), tenms(preds, used).unsqueeze(0), embs.unsqueeze(0)


class Split(torch.nn.Module):
    def __init__(self, voice: bool):
        super().__init__()
        self.voice = voice
        self.cue = Voice()

    def forward(self, packed: torch.Tensor, attn_bias: torch.Tensor, output_mask: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor]:
        used = int(output_mask[0, :, 0].sum())
        if self.voice:
            preds = self.cue(packed[0]) * output_mask[0]
            return preds.unsqueeze(0), preds.repeat_interleave(8, dim=0).unsqueeze(0)
        preds = packed[0, :, :8] * output_mask[0]
        return preds.unsqueeze(0), tenms(preds, used).unsqueeze(0)


def write(folder, module, inputs, outputs):
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(module), os.path.join(folder, "model.pt"))
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": n, "dataType": t, "shape": s} for n, t, s in inputs],
                "outputs": [{"name": n, "dataType": "float32", "shape": s} for n, s in outputs]}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


def main():
    for behaviour in ("index", "voice"):
        write_set(os.path.join(sys.argv[1], behaviour), behaviour == "voice")


def write_set(out, voice):
    cache = 264
    for name, chunk_len, right, fifo in (("low", 9, 4, 264), ("fast", 9, 4, 40)):
        t = chunk_len + right
        n = cache + fifo + t
        write(os.path.join(out, "monolithic/v2/Nemotron3Diarizer_%s.mlmodelc" % name), Monolithic(t, cache, fifo, voice),
              [("chunk", "float32", [1, t * SUB, MEL]), ("chunk_lengths", "int32", [1]),
               ("spkcache", "float32", [1, cache, D]), ("spkcache_lengths", "int32", [1]),
               ("fifo", "float32", [1, fifo, D]), ("fifo_lengths", "int32", [1])],
              [("speaker_preds", [1, n, K]), ("speaker_preds_10ms", [1, n * UP, K]),
               ("chunk_pre_encode_embs", [1, t, D])])
    n = cache + 40 + 36
    write(os.path.join(out, "split/Nemotron3Diarizer_s32_split.mlmodelc"), Split(voice),
          [("packed", "float32", [1, n, D]), ("attn_bias", "float32", [1, 1, 1, n]),
           ("output_mask", "float32", [1, n, 1])],
          [("speaker_preds", [1, n, K]), ("speaker_preds_10ms", [1, n * UP, K])])


if __name__ == "__main__":
    main()
