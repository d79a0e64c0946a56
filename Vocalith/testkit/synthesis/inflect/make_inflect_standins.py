"""Writes the Inflect stand-in repository as TorchScript into OUTPUT_DIR: micro/ (C 192) and nano/
(C 128), each with "encoder.mlmodelc" and the eight "synthesizer_f<B>.mlmodelc" bundles, with the
real feature names and shapes.

Usage: make_inflect_standins.py OUTPUT_DIR

The networks are the scripted twins of InflectStandIns.h, written once more in torch: "m_p" carries
each token's id in every channel, "logs_p" is 0, "logw" = ln(d - 0.5) with d = (id mod 4) + 1; the
synthesizer writes z_p[0][t] / 1024 over frame t's 256 samples.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

TOKENS, HOP = 512, 256
BUCKETS = [256, 384, 512, 640, 768, 896, 1024, 2048]


class Encoder(torch.nn.Module):
    def __init__(self, channels: int):
        super().__init__()
        self.channels = channels

    def forward(self, tokens: torch.Tensor, x_mask: torch.Tensor):
        ids = tokens.to(torch.float32)  # [1, 512]
        length = ids.shape[1]
        means = ids.unsqueeze(1).expand(1, self.channels, length).contiguous()
        d = torch.remainder(tokens, 4).to(torch.float32) + 1.0
        return {"m_p": means, "logs_p": torch.zeros(1, self.channels, length),
                "logw": torch.log(d - 0.5).unsqueeze(1)}


class Synthesizer(torch.nn.Module):
    def forward(self, z_p: torch.Tensor, y_mask: torch.Tensor):
        frames = z_p[0, 0] / 1024.0  # [B]
        return {"audio": frames.unsqueeze(1).expand(frames.shape[0], 256).reshape(1, -1).contiguous()}


def main():
    out = sys.argv[1]
    for variant, channels in (("micro", 192), ("nano", 128)):
        folder = os.path.join(out, variant)
        write_folder(folder, "encoder", Encoder(channels),
                     [("tokens", "int32", [1, TOKENS]), ("x_mask", "float32", [1, 1, TOKENS])],
                     [("m_p", "float32", [1, channels, TOKENS]), ("logs_p", "float32", [1, channels, TOKENS]),
                      ("logw", "float32", [1, 1, TOKENS])])
        for bucket in BUCKETS:
            write_folder(folder, "synthesizer_f%d" % bucket, Synthesizer(),
                         [("z_p", "float32", [1, channels, bucket]), ("y_mask", "float32", [1, 1, bucket])],
                         [("audio", "float32", [1, bucket * HOP])])


if __name__ == "__main__":
    main()
