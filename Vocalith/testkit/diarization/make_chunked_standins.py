"""Writes TorchScript stand-ins of the chunked diarizer's model pair (compiled folders with
coremldata.bin, model.json and model.pt):

  OUTPUT_DIR/pitch/pyannote_segmentation.mlmodelc  "audio" [1, 1, 160000] -> "segments" [1, 589, 7]
  OUTPUT_DIR/pitch/wespeaker_v2.mlmodelc           "waveform" [3, 160000], "mask" [3, 589] -> "embedding" [3, 256]
  OUTPUT_DIR/echo/wespeaker_v2.mlmodelc            the same interface, echoing its inputs

Usage: make_chunked_standins.py OUTPUT_DIR

pitch: a frame's pitch comes from the normalised autocorrelation of 640 samples around its centre
at 8 kHz (the shortest lag within 85 % of the best); segmentation puts voiced frames into local
slots by pitch band (below 128, 230, 500 Hz), lets a voiced frame take the band most of its voiced
neighbours have, gives loud unvoiced frames to the nearest voice and fills short pauses; the embedding is a smoothed histogram of the log pitch of
row 0's masked frames.
echo: row 0 of the embedding holds [0] the mask row's sum, [1] and [2] its first and last nonzero
positions (-1 when none), [3..8] waveform row 0 at 0, 1, 47999, 48000, 100000 and 159999, [9] and
[10] the first samples of rows 1 and 2, [11] the sum of mask rows 1 and 2; every other value is 0.
"""
import json
import os
import sys
from typing import Tuple

import torch

WINDOW = 160000
FRAMES = 589
CLASSES = 7
BANDS = [128.0, 230.0, 500.0]
ENERGY = 0.02
MIN_LAG, MAX_LAG = 16, 134


@torch.jit.script
def frame_pitch(row: torch.Tensor, frames: int) -> Tuple[torch.Tensor, torch.Tensor]:
    """Pitch (Hz, 0 when unvoiced) and RMS of each frame of one 16 kHz window."""
    half = 320
    padded = torch.nn.functional.pad(row, (2 * half, 2 * half))
    centres = ((torch.arange(frames, dtype=torch.float64) + 0.5) * 160000.0 / frames).to(torch.int64)
    offsets = torch.arange(half, dtype=torch.int64) * 2 - half
    index = centres.unsqueeze(1) + offsets.unsqueeze(0) + 2 * half
    a = padded[index]
    b = padded[index + 1]
    x = 0.5 * (a + b)
    rms = torch.sqrt(((a * a).sum(1) + (b * b).sum(1)) / (2 * half))
    # Every lag at once: the autocorrelation through the spectrum, the energies of the two
    # overlapping parts through running sums.
    spectrum = torch.fft.rfft(x, n=1024)
    products = torch.fft.irfft(spectrum * spectrum.conj(), n=1024)[:, :half]
    running = torch.cumsum(x * x, 1)
    lags = torch.arange(16, 135)
    xx = running[:, half - 1 - lags]
    yy = running[:, half - 1:half] - running[:, lags - 1]
    ok = (xx > 0) & (yy > 0)
    r = torch.where(ok, products[:, lags] / torch.sqrt(torch.clamp(xx * yy, min=1e-30)), torch.zeros_like(xx))
    best = r.max(1).values
    inner = r[:, 1:-1]
    peak = (inner >= 0.85 * best.unsqueeze(1)) & (inner >= r[:, :-2]) & (inner >= r[:, 2:])
    has = peak.any(1)
    first = torch.argmax(peak.to(torch.int32), 1)
    pitch = 8000.0 / (first + 17).to(torch.float32)
    voiced = has & (best >= 0.5) & (rms >= 0.02)
    return torch.where(voiced, pitch, torch.zeros_like(pitch)), rms


class Segmentation(torch.nn.Module):
    def forward(self, audio: torch.Tensor) -> torch.Tensor:
        row = audio[0, 0, :]
        pitch, rms = frame_pitch(row, 589)
        label = torch.zeros(589, dtype=torch.int64)
        label = torch.where((pitch > 0) & (pitch < 500.0), torch.full_like(label, 3), label)
        label = torch.where((pitch > 0) & (pitch < 230.0), torch.full_like(label, 2), label)
        label = torch.where((pitch > 0) & (pitch < 128.0), torch.full_like(label, 1), label)
        # A voiced frame takes the band most of its voiced neighbours (0.2 s each way) have.
        onehot = torch.nn.functional.one_hot(label, 4).to(torch.float32)[:, 1:].t().unsqueeze(0)
        vote = 11
        counts = torch.nn.functional.conv1d(torch.nn.functional.pad(onehot, (vote, vote)),
                                            torch.ones(3, 1, 2 * vote + 1), groups=3)[0].t()
        majority = torch.argmax(counts, 1) + 1
        label = torch.where(label > 0, majority, label)
        # Unvoiced sounds next to a voice (0.3 s each way), loud enough to be speech, belong to it.
        voiced = label.clone()
        done = (voiced > 0) | (rms < 0.5 * 0.02)
        for d in range(1, 18):
            zeros = torch.zeros(d, dtype=torch.int64)
            before = torch.cat([zeros, voiced[:-d]])
            after = torch.cat([voiced[d:], zeros])
            take = (~done) & (before > 0)
            label = torch.where(take, before, label)
            done = done | take
            take = (~done) & (after > 0)
            label = torch.where(take, after, label)
            done = done | take
        # Short pauses (up to 0.4 s) inside one voice's speech keep the voice.
        hold = 23
        f = 0
        while f < 589:
            if int(label[f]) != 0:
                f += 1
                continue
            end = f
            while end < 589 and int(label[end]) == 0:
                end += 1
            if f > 0 and end < 589 and end - f <= hold and int(label[f - 1]) == int(label[end]):
                label[f:end] = label[end]
            f = end
        segments = torch.full([1, 589, 7], -8.0)
        segments[0, torch.arange(589), label] = 0.0
        return segments


class PitchEmbedding(torch.nn.Module):
    def forward(self, waveform: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        frames = mask.shape[1]
        pitch, rms = frame_pitch(waveform[0], frames)
        weight = torch.where((mask[0] >= 0.5) & (pitch > 0), mask[0], torch.zeros_like(pitch))
        position = (torch.log(torch.clamp(pitch, min=1.0)) - torch.log(torch.tensor(50.0))) / (
            torch.log(torch.tensor(500.0)) - torch.log(torch.tensor(50.0))) * 255.0
        bins = torch.arange(256, dtype=torch.float32)
        histogram = (weight.unsqueeze(1) * torch.exp(-0.5 * ((bins.unsqueeze(0) - position.unsqueeze(1)) / 4.0) ** 2)).sum(0)
        norm = torch.sqrt((histogram * histogram).sum())
        out = torch.zeros(3, 256)
        if float(norm) > 0:
            out[0] = histogram / norm
        else:
            out[0] = torch.full([256], 1.0 / 16)
        return out


class EchoEmbedding(torch.nn.Module):
    def forward(self, waveform: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        out = torch.zeros(3, 256)
        m = mask[0]
        out[0, 0] = m.sum()
        nonzero = torch.nonzero(m != 0).flatten()
        if nonzero.numel() > 0:
            out[0, 1] = nonzero[0].to(torch.float32)
            out[0, 2] = nonzero[-1].to(torch.float32)
        else:
            out[0, 1] = -1.0
            out[0, 2] = -1.0
        offsets = [0, 1, 47999, 48000, 100000, 159999]
        for i, o in enumerate(offsets):
            out[0, 3 + i] = waveform[0, o]
        out[0, 9] = waveform[1, 0]
        out[0, 10] = waveform[2, 0]
        out[0, 11] = mask[1].sum() + mask[2].sum()
        return out


def write_folder(folder, module, inputs, outputs):
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(module), os.path.join(folder, "model.pt"))
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": n, "dataType": "float32", "shape": s} for n, s in inputs],
                "outputs": [{"name": n, "dataType": "float32", "shape": s} for n, s in outputs]}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


def main():
    root = sys.argv[1]
    torch.set_num_threads(1)
    embedding_io = ([("waveform", [3, WINDOW]), ("mask", [3, FRAMES])], [("embedding", [3, 256])])
    write_folder(os.path.join(root, "pitch", "pyannote_segmentation.mlmodelc"), Segmentation(),
                 [("audio", [1, 1, WINDOW])], [("segments", [1, FRAMES, CLASSES])])
    write_folder(os.path.join(root, "pitch", "wespeaker_v2.mlmodelc"), PitchEmbedding(), *embedding_io)
    write_folder(os.path.join(root, "echo", "wespeaker_v2.mlmodelc"), EchoEmbedding(), *embedding_io)


if __name__ == "__main__":
    main()
