"""Writes the two Paradee bundles as TorchScript into OUTPUT_DIR, flat (the fake hub adds the
variant's subfolder), with the real feature names and widths.

Usage: make_paradee_standins.py OUTPUT_DIR

The networks are the scripted twins of ParadeeStandIns.h, written once more in torch:
- text: token id k lasts ((k mod 7) + 1) / 2 frames; "d" holds id + 1000 c in channel c, "asr_tok"
  id + 1000 c + 0.5;
- acoustic: the noise plus each frame's "en" channel 0 over 1000, plus ("asr" channel 511 - "en"
  channel 223 - 288000.5), which is 0 when a frame's channels all came from one token.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

PROSODY, TEXT, SAMPLES_PER_FRAME = 224, 512, 600


class Text(torch.nn.Module):
    def forward(self, input_ids: torch.Tensor):
        ids = input_ids.to(torch.int64)[0]  # [T]
        duration = ((ids % 7) + 1).to(torch.float32) * 0.5
        values = ids.to(torch.float32)
        channels = torch.arange(512, dtype=torch.float32).unsqueeze(1) * 1000.0  # [512, 1]
        d = values.unsqueeze(0) + channels[:224]
        asr = values.unsqueeze(0) + channels + 0.5
        return {"duration": duration.unsqueeze(0), "d": d.unsqueeze(0).contiguous(),
                "asr_tok": asr.unsqueeze(0).contiguous()}


class Acoustic(torch.nn.Module):
    def forward(self, en: torch.Tensor, asr: torch.Tensor, noise: torch.Tensor):
        frames = en[0, 0] / 1000.0  # [F]
        tail = asr[0, 511] - en[0, 223] - 288000.5
        audio = (noise.reshape(-1) + frames.repeat_interleave(600)) + \
            tail.repeat_interleave(600)
        return {"audio": audio.unsqueeze(0)}


def main():
    out = sys.argv[1]
    f32, i32 = "float32", "int32"
    write_folder(out, "ParadeeText", Text(), [("input_ids", i32, [1, -1])],
                 [("duration", f32, [1, -1]), ("d", f32, [1, PROSODY, -1]), ("asr_tok", f32, [1, TEXT, -1])])
    write_folder(out, "ParadeeAcoustic", Acoustic(),
                 [("en", f32, [1, PROSODY, -1]), ("asr", f32, [1, TEXT, -1]), ("noise", f32, [1, 1, -1])],
                 [("audio", f32, [1, -1])])


if __name__ == "__main__":
    main()
