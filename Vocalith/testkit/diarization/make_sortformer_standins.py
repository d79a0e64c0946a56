"""Writes a TorchScript stand-in of the streaming Sortformer model (a compiled folder with
coremldata.bin, model.json and model.pt) with the fastV2_1 sizes and the "_out" output names:

  OUTPUT_DIR/index/Sortformer_v2.1.mlmodelc
  OUTPUT_DIR/swap/SortformerOffline_v2.1.mlmodelc   the whole-file graph

Usage: make_sortformer_standins.py OUTPUT_DIR

index: the pre-encoder embedding of a diarizer frame carries the per-band mean of its 8 mel frames
(values 0..127), the band where that mean peaks (128) and the peak (129); the prediction of every
speaker-cache, FIFO and chunk row is the row's first four embedding values: the scripted twin's
outputs (SortformerStandIns.h), value for value up to the order of the sums.

swap: the whole-file graph ("mel" [1, 128, 3072] feature-major, "mel_length" -> "speaker_preds"
[1, 384, 4]) with the voice behaviour per output frame (silence below a peak of -5 gives 0.02
everywhere, otherwise the quarter of the bands holding the peak gets 0.95); every second call
exchanges slots 0 and 1 (the call count lives in a buffer of the module).
"""
import json
import os
import sys
from typing import Tuple

import torch

CHUNK_MEL, MELS, DIMS, SPEAKERS, FIFO, CACHE = 112, 128, 512, 4, 40, 188


class Index(torch.nn.Module):
    def forward(self, chunk: torch.Tensor, chunk_lengths: torch.Tensor, spkcache: torch.Tensor,
                spkcache_lengths: torch.Tensor, fifo: torch.Tensor, fifo_lengths: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
        frames = 112 // 8
        mel_length = int(chunk_lengths.reshape(-1)[0].item())
        mel_length = max(0, min(mel_length, 112))
        valid = (mel_length + 7) // 8
        cache_length = max(0, min(int(spkcache_lengths.reshape(-1)[0].item()), 188))
        fifo_length = max(0, min(int(fifo_lengths.reshape(-1)[0].item()), 40))
        mask = (torch.arange(112) < mel_length).to(torch.float32)
        sums = (chunk[0] * mask.unsqueeze(1)).reshape(frames, 8, 128).sum(dim=1)
        counts = mask.reshape(frames, 8).sum(dim=1).clamp(min=1.0)
        means = sums / counts.unsqueeze(1)
        level, peak = means.max(dim=1)
        embs = torch.zeros(frames, 512)
        embs[:, :128] = means
        embs[:, 128] = peak.to(torch.float32)
        embs[:, 128 + 1] = level
        embs[valid:] = 0.0
        preds = torch.zeros(188 + 40 + frames, 4)
        row = 0
        preds[row:row + cache_length] = spkcache[0, :cache_length, :4]
        row += cache_length
        preds[row:row + fifo_length] = fifo[0, :fifo_length, :4]
        row += fifo_length
        preds[row:row + valid] = embs[:valid, :4]
        lengths = torch.tensor([valid], dtype=torch.int32)
        return preds.unsqueeze(0), embs.unsqueeze(0), lengths


class Swap(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.register_buffer("calls", torch.zeros(1, dtype=torch.int64))

    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor) -> torch.Tensor:
        length = max(0, min(int(mel_length.reshape(-1)[0].item()), 3072))
        frames = min((length + 7) // 8, 384)
        mask = (torch.arange(3072) < length).to(torch.float32)
        x = mel[0].transpose(0, 1) * mask.unsqueeze(1)
        sums = x.reshape(384, 8, 128).sum(dim=1)
        counts = mask.reshape(384, 8).sum(dim=1).clamp(min=1.0)
        means = sums / counts.unsqueeze(1)
        level, peak = means.max(dim=1)
        slot = torch.div(peak * 4, 128, rounding_mode="floor").clamp(0, 3)
        preds = torch.full((384, 4), 0.02)
        speech = level >= -5.0
        preds[torch.arange(384)[speech], slot[speech]] = 0.95
        preds[frames:] = 0.0
        if int(self.calls.item()) % 2 == 1:
            preds = preds[:, torch.tensor([1, 0, 2, 3])]
        self.calls += 1
        return preds.unsqueeze(0)


def write_offline(folder):
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(Swap()), os.path.join(folder, "model.pt"))
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": "mel", "dataType": "float32", "shape": [1, 128, 3072]},
                           {"name": "mel_length", "dataType": "int32", "shape": [1]}],
                "outputs": [{"name": "speaker_preds", "dataType": "float32", "shape": [1, 384, 4]}]}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


def write_bundle(folder):
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(Index()), os.path.join(folder, "model.pt"))
    frames = CHUNK_MEL // 8
    inputs = [("chunk", "float32", [1, CHUNK_MEL, MELS]), ("chunk_lengths", "int32", [1]),
              ("spkcache", "float32", [1, CACHE, DIMS]), ("spkcache_lengths", "int32", [1]),
              ("fifo", "float32", [1, FIFO, DIMS]), ("fifo_lengths", "int32", [1])]
    outputs = [("speaker_preds_out", "float32", [1, CACHE + FIFO + frames, SPEAKERS]),
               ("chunk_pre_encoder_embs_out", "float32", [1, frames, DIMS]),
               ("chunk_pre_encoder_lengths_out", "int32", [1])]
    metadata = {"chunk_len": "6", "chunk_left_context": "1", "chunk_right_context": "7", "fifo_len": str(FIFO),
                "spkcache_len": str(CACHE)}
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": n, "dataType": t, "shape": s} for n, t, s in inputs],
                "outputs": [{"name": n, "dataType": t, "shape": s} for n, t, s in outputs],
                "metadata": {"creatorDefined": metadata}}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


def main():
    write_bundle(os.path.join(sys.argv[1], "index", "Sortformer_v2.1.mlmodelc"))
    write_offline(os.path.join(sys.argv[1], "swap", "SortformerOffline_v2.1.mlmodelc"))


if __name__ == "__main__":
    main()
