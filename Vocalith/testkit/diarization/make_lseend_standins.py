"""Writes TorchScript stand-ins of the LS-EEND model (compiled folders with coremldata.bin,
model.json and model.pt), with the geometry of LSEENDStandIns.h in their "config":

  OUTPUT_DIR/index-d2/ls_eend.mlmodelc   convDelay 2, chunkSize 5
  OUTPUT_DIR/index-d7/ls_eend.mlmodelc   convDelay 7, chunkSize 5

Usage: make_lseend_standins.py OUTPUT_DIR

index: every "_new" state is its input + 1, so the step count lives in the state (enc_scale[0]
before the step); output frame c carries [step x chunkSize + c, its mask value, the first band of
the frame's first mel row (features[0, contextSize + c x subsampling, 0])]: the scripted twin's
outputs, value for value.
"""
import json
import os
import sys
from typing import Tuple

import torch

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


def write_bundle(folder, config):
    os.makedirs(folder, exist_ok=True)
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


if __name__ == "__main__":
    main()
