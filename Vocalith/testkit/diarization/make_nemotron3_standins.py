"""Writes TorchScript stand-ins of the Nemotron 3 graphs (compiled folders with coremldata.bin,
model.json and model.pt), with the tensor contract of Nemotron3StandIns.h and its "index"
behaviour:

  OUTPUT_DIR/monolithic/v2/Nemotron3Diarizer_low.mlmodelc     chunkLen 9, right 4, FIFO 264
  OUTPUT_DIR/monolithic/v2/Nemotron3Diarizer_fast.mlmodelc    chunkLen 9, right 4, FIFO 40
  OUTPUT_DIR/split/Nemotron3Diarizer_s32_split.mlmodelc       chunkLen 32, right 4, FIFO 40

(the speaker cache holds 264 rows in each). Usage: make_nemotron3_standins.py OUTPUT_DIR

An encoder frame's embedding is the mean of its 8 mel frames in its first 128 values, zeros
after; the packed sequence is the cache's valid rows, the FIFO's valid rows and the chunk's rows
(split: the packed rows under the mask); a row's 8 probabilities are its embedding's first 8
values, rows past the sequence give zeros. Each 10 ms row repeats its row in slots 0..6 and holds
its sub-row (0..7) in slot 7: the scripted twin's outputs.
"""
import json
import os
import sys
from typing import Tuple

import torch

K, D, MEL, SUB, UP = 8, 512, 128, 8, 8


def tenms(preds: torch.Tensor, used: int) -> torch.Tensor:
    n = preds.shape[0]
    hires = preds.repeat_interleave(8, dim=0)
    sub = (torch.arange(n * 8) % 8).to(torch.float32)
    hires[:, 7] = torch.where(torch.arange(n * 8) < used * 8, sub, torch.zeros_like(sub))
    return hires


class Monolithic(torch.nn.Module):
    def __init__(self, frames: int, cache: int, fifo: int):
        super().__init__()
        self.frames = frames
        self.packed = cache + fifo + frames

    def forward(self, chunk: torch.Tensor, chunk_lengths: torch.Tensor, spkcache: torch.Tensor,
                spkcache_lengths: torch.Tensor, fifo: torch.Tensor, fifo_lengths: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
        embs = torch.zeros(self.frames, 512)
        embs[:, :128] = chunk[0].reshape(self.frames, 8, 128).sum(1) / 8
        s = int(spkcache_lengths[0])
        f = int(fifo_lengths[0])
        rows = torch.cat([spkcache[0, :s, :8], fifo[0, :f, :8], embs[:, :8]], 0)
        used = s + f + self.frames
        preds = torch.zeros(self.packed, 8)
        preds[:used] = rows
        return preds.unsqueeze(0), tenms(preds, used).unsqueeze(0), embs.unsqueeze(0)


class Split(torch.nn.Module):
    def forward(self, packed: torch.Tensor, attn_bias: torch.Tensor, output_mask: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor]:
        used = int(output_mask[0, :, 0].sum())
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
    out = sys.argv[1]
    cache = 264
    for name, chunk_len, right, fifo in (("low", 9, 4, 264), ("fast", 9, 4, 40)):
        t = chunk_len + right
        n = cache + fifo + t
        write(os.path.join(out, "monolithic/v2/Nemotron3Diarizer_%s.mlmodelc" % name), Monolithic(t, cache, fifo),
              [("chunk", "float32", [1, t * SUB, MEL]), ("chunk_lengths", "int32", [1]),
               ("spkcache", "float32", [1, cache, D]), ("spkcache_lengths", "int32", [1]),
               ("fifo", "float32", [1, fifo, D]), ("fifo_lengths", "int32", [1])],
              [("speaker_preds", [1, n, K]), ("speaker_preds_10ms", [1, n * UP, K]),
               ("chunk_pre_encode_embs", [1, t, D])])
    n = cache + 40 + 36
    write(os.path.join(out, "split/Nemotron3Diarizer_s32_split.mlmodelc"), Split(),
          [("packed", "float32", [1, n, D]), ("attn_bias", "float32", [1, 1, 1, n]),
           ("output_mask", "float32", [1, n, 1])],
          [("speaker_preds", [1, n, K]), ("speaker_preds_10ms", [1, n * UP, K])])


if __name__ == "__main__":
    main()
