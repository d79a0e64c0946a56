"""Writes TorchScript stand-ins of the LS-EEND model (compiled folders with coremldata.bin,
model.json and model.pt), with the geometry of LSEENDStandIns.h in their "config":

  OUTPUT_DIR/index-d2/ls_eend.mlmodelc   convDelay 2, chunkSize 5
  OUTPUT_DIR/index-d7/ls_eend.mlmodelc   convDelay 7, chunkSize 5
  OUTPUT_DIR/voice-d2/ls_eend.mlmodelc   convDelay 2, chunkSize 5, 128 mel bands, 64 units

Usage: make_lseend_standins.py OUTPUT_DIR

index: every "_new" state is its input + 1, so the step count lives in the state (enc_scale[0]
before the step); output frame c carries [step x chunkSize + c, its mask value, the first band of
the frame's first mel row (features[0, contextSize + c x subsampling, 0])]: the scripted twin's
outputs, value for value.

voice: the scripted twin's "voice" behaviour (LSEENDStandIns.h): the mel frames' running mean is
undone with the increments carried in enc_conv_cache, frames are read against the mean of the
quiet ones, and the pitch cue of make_nemotron3_standins.py picks slot 0, 1 or 2 (0.95, the others
0.02); output frame c speaks for the frame convDelay earlier, whose cue (+ 1) cnn_window carries.
"""
import json
import math
import os
import sys
from typing import Tuple

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_nemotron3_standins import candidates, comb_weights  # noqa: E402  (the shared pitch cue)

CONFIG = {"chunkSize": 5, "frameDurationSeconds": 0.1, "maxSpeakers": 3, "sampleRate": 16000,
          "maxNspks": 4, "hopLength": 160, "winLength": 400, "nMels": 16, "contextSize": 12,
          "subsampling": 10, "convDelay": 2, "nUnits": 8, "nHeads": 2, "encNLayers": 2,
          "decNLayers": 1, "convKernelSize": 3}
STATES = ["enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"]


class Index(torch.nn.Module):
    def __init__(self, chunk: int, context: int, subsampling: int):
        super().__init__()
        self.chunk = chunk
        self.context = context
        self.subsampling = subsampling

    def forward(self, features: torch.Tensor, valid_mask: torch.Tensor, enc_kv: torch.Tensor,
                enc_scale: torch.Tensor, enc_conv_cache: torch.Tensor, cnn_window: torch.Tensor,
                dec_kv: torch.Tensor, dec_scale: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor, torch.Tensor, torch.Tensor,
                           torch.Tensor, torch.Tensor]:
        step = enc_scale[0, 0]
        frames = torch.arange(self.chunk, dtype=torch.float32)
        rows = self.context + torch.arange(self.chunk) * self.subsampling
        probs = torch.stack([step * self.chunk + frames, valid_mask, features[0, rows, 0]], dim=1).unsqueeze(0)
        return (probs, enc_kv + 1, enc_scale + 1, enc_conv_cache + 1, cnn_window + 1, dec_kv + 1,
                dec_scale + 1)


BANDS = 128
QUIET_NEPERS = 7.5
LOG10_SCALE = 0.4342945


def pre_emphasis_gain():
    """The power gain in nepers of the 0.97 pre-emphasis at each band's centre (float32)."""
    step = math.log(6.4) / 27.0
    top = 15.0 + math.log(8.0) / step
    gains = []
    for b in range(BANDS):
        mel = (b + 1) * top / 129.0
        hz = mel * 200.0 / 3.0 if mel < 15.0 else 1000.0 * math.exp((mel - 15.0) * step)
        w = 2.0 * math.pi * hz / 16000.0
        gains.append(math.log(1.0 - 1.94 * math.cos(w) + 0.9409))
    return torch.tensor(gains, dtype=torch.float32)


class VoiceStep(torch.nn.Module):
    def __init__(self, chunk: int, context: int, subsampling: int, delay: int, speakers: int):
        super().__init__()
        self.chunk = chunk
        self.context = context
        self.subsampling = subsampling
        self.delay = delay
        self.speakers = speakers
        self.bands = BANDS
        self.quiet_nepers = QUIET_NEPERS
        self.log10_scale = LOG10_SCALE
        self.register_buffer("comb", comb_weights(1))
        self.register_buffer("third", comb_weights(3))
        self.register_buffer("f0s", candidates())
        self.register_buffer("gain", pre_emphasis_gain())

    def cue(self, e: torch.Tensor) -> int:
        low_max = float(e[1:43].max())
        under = float(e[2:10].max())
        x = e.double()
        scores = x @ self.comb
        best = int(scores.argmax())
        top = float(scores[best])
        f0 = float(self.f0s[best])
        if f0 >= 230 and float((x @ self.third)[best]) >= 0.4 * top:
            f0 = f0 / 3
        voice = 0 if f0 < 130 else (1 if f0 < 230 else 2)
        if voice == 2 and under - low_max > -2.5:
            voice = 0
        return voice

    def forward(self, features: torch.Tensor, valid_mask: torch.Tensor, enc_kv: torch.Tensor,
                enc_scale: torch.Tensor, enc_conv_cache: torch.Tensor, cnn_window: torch.Tensor,
                dec_kv: torch.Tensor, dec_scale: torch.Tensor
                ) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor, torch.Tensor, torch.Tensor,
                           torch.Tensor, torch.Tensor]:
        step = int(enc_scale[0, 0])
        carried = enc_conv_cache.flatten().double()
        mean = carried[0:self.bands].clone()
        quiet = carried[self.bands:2 * self.bands].clone()
        quiet_frames = float(carried[2 * self.bands])
        history = cnn_window.flatten()
        cues = [int(history[d]) - 1 for d in range(self.delay)]
        per_step = self.chunk * self.subsampling
        for c in range(self.chunk):
            total = torch.zeros(self.bands, dtype=torch.float64)
            for j in range(self.subsampling):
                row = self.context + c * self.subsampling + j
                t = step * per_step + row - self.context + 1
                y = features[0, row].double()
                if t >= 2:
                    mean = mean + y / float(t - 1)
                total = total + (y + mean)
            frame = (total / float(self.subsampling) / self.log10_scale).float()
            low_max = float(frame[1:43].max())
            is_quiet = low_max <= self.quiet_nepers
            if is_quiet:
                quiet_frames += 1.0
                quiet = quiet + (frame.double() - quiet) / quiet_frames
            frame = (frame.double() - quiet).float() + self.gain
            cues.append(-1 if is_quiet else self.cue(frame))
        probs = torch.full([1, self.chunk, self.speakers], 0.02, dtype=torch.float32)
        for c in range(self.chunk):
            if cues[c] >= 0:
                probs[0, c, cues[c]] = 0.95
        carried_out = torch.zeros(enc_conv_cache.numel(), dtype=torch.float32)
        carried_out[0:self.bands] = mean.float()
        carried_out[self.bands:2 * self.bands] = quiet.float()
        carried_out[2 * self.bands] = quiet_frames
        window_out = torch.zeros(cnn_window.numel(), dtype=torch.float32)
        for d in range(self.delay):
            window_out[d] = float(cues[self.chunk + d] + 1)
        return (probs, enc_kv + 1, enc_scale + 1, carried_out.reshape(enc_conv_cache.shape),
                window_out.reshape(cnn_window.shape), dec_kv + 1, dec_scale + 1)


def shapes(c):
    h = c["nUnits"] // c["nHeads"]
    return {
        "enc_kv": [c["encNLayers"], 1, c["nHeads"], h, h],
        "enc_scale": [c["encNLayers"], 1],
        "enc_conv_cache": [c["encNLayers"], 1, c["convKernelSize"], c["nUnits"]],
        "cnn_window": [1, c["nUnits"], 2 * c["convDelay"]],
        "dec_kv": [c["decNLayers"], c["maxNspks"], c["nHeads"], h, h],
        "dec_scale": [c["decNLayers"], 1],
    }


def write_bundle(folder, config, voice=False):
    os.makedirs(folder, exist_ok=True)
    if voice:
        module = VoiceStep(config["chunkSize"], config["contextSize"], config["subsampling"], config["convDelay"],
                           config["maxSpeakers"])
    else:
        module = Index(config["chunkSize"], config["contextSize"], config["subsampling"])
    torch.jit.save(torch.jit.script(module), os.path.join(folder, "model.pt"))
    mel_frames = (config["chunkSize"] - 1) * config["subsampling"] + 2 * config["contextSize"] + 1
    s = shapes(config)
    inputs = [("features", [1, mel_frames, config["nMels"]]), ("valid_mask", [config["chunkSize"]])]
    inputs += [(n, s[n]) for n in STATES]
    outputs = [("probs", [1, config["chunkSize"], config["maxSpeakers"]])] + [(n + "_new", s[n]) for n in STATES]
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": n, "dataType": "float32", "shape": v} for n, v in inputs],
                "outputs": [{"name": n, "dataType": "float32", "shape": v} for n, v in outputs],
                "metadata": {"creatorDefined": {"config": json.dumps(config)}}}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


def main():
    out = sys.argv[1]
    for delay in (2, 7):
        config = dict(CONFIG, convDelay=delay)
        write_bundle(os.path.join(out, "index-d%d" % delay, "ls_eend.mlmodelc"), config)
    write_bundle(os.path.join(out, "voice-d2", "ls_eend.mlmodelc"), dict(CONFIG, nMels=BANDS, nUnits=64), voice=True)


if __name__ == "__main__":
    main()
