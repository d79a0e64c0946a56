"""Writes the LuxTTS repository's stand-ins as TorchScript into OUTPUT_DIR, laid out as the
repository "Quenmar/luxtts-coreml" is: gpu/ and ane/ (TextEncoder.mlmodelc, FmDecoder.mlmodelc),
vocoder/ (Vocoder282.mlmodelc, Vocoder555.mlmodelc), tokens.txt (copied from TOKENS) and
config.json.

Usage: make_luxtts_standins.py OUTPUT_DIR TOKENS

The networks are the scripted twins of LuxTtsStandIns.h, written once more in torch:
- TextEncoder: row r of "token_embeds" [1, 256, 100] holds slot r's token id, r and slot r's
  padding mask (1 marks the pad slot and the slots after it); the rest 0.
- FmDecoder: "v" = (-0.5 x + 0.25 text_condition + 0.1 speech_condition + t guidance_scale / 8),
  times 1 - padding_mask of the row.
- Vocoder282 / Vocoder555: sample i of "audio" is tanh(mel[0][i % 100][i / 512] / 20).
"""
import json
import os
import shutil
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

SLOTS, FRAMES, WIDTH, HOP = 256, 1024, 100, 512


class TextEncoder(torch.nn.Module):
    def forward(self, tokens: torch.Tensor, padding_mask: torch.Tensor):
        slots = tokens.shape[1]
        out = torch.zeros(1, slots, 100, dtype=torch.float32)
        out[0, :, 0] = tokens[0].to(torch.float32)
        out[0, :, 1] = torch.arange(slots, dtype=torch.float32)
        out[0, :, 2] = padding_mask[0]
        return {"token_embeds": out}


class FmDecoder(torch.nn.Module):
    def forward(self, t: torch.Tensor, x: torch.Tensor, text_condition: torch.Tensor,
                speech_condition: torch.Tensor, guidance_scale: torch.Tensor, padding_mask: torch.Tensor):
        bias = t[0] * guidance_scale[0] / 8.0
        keep = (1.0 - padding_mask).unsqueeze(2)
        return {"v": (x * -0.5 + text_condition * 0.25 + speech_condition * 0.1 + bias) * keep}


class Vocoder(torch.nn.Module):
    def __init__(self, bucket: int):
        super().__init__()
        self.bucket = bucket

    def forward(self, mel: torch.Tensor):
        index = torch.arange(self.bucket * 512)
        return {"audio": torch.tanh(mel[0][index % 100, torch.div(index, 512, rounding_mode="floor")] / 20.0).unsqueeze(0)}


def main():
    out, tokens = sys.argv[1], sys.argv[2]
    plane = [1, FRAMES, WIDTH]
    for variant in ("gpu", "ane"):
        root = os.path.join(out, variant)
        write_folder(root, "TextEncoder", TextEncoder(),
                     [("tokens", "int32", [1, SLOTS]), ("padding_mask", "float32", [1, SLOTS])],
                     [("token_embeds", "float32", [1, SLOTS, WIDTH])])
        write_folder(root, "FmDecoder", FmDecoder(),
                     [("t", "float32", [1]), ("x", "float32", plane), ("text_condition", "float32", plane),
                      ("speech_condition", "float32", plane), ("guidance_scale", "float32", [1]),
                      ("padding_mask", "float32", [1, FRAMES])],
                     [("v", "float32", plane)])
    for bucket in (282, 555):
        write_folder(os.path.join(out, "vocoder"), "Vocoder%d" % bucket, Vocoder(bucket),
                     [("mel", "float32", [1, WIDTH, bucket])], [("audio", "float32", [1, bucket * HOP])])
    shutil.copyfile(tokens, os.path.join(out, "tokens.txt"))
    with open(os.path.join(out, "config.json"), "w") as f:
        json.dump({"sample_rate": 48000}, f)


if __name__ == "__main__":
    main()
