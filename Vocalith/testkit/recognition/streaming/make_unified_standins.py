"""Writes the Parakeet Unified model set as TorchScript stand-ins into one folder, as the
repository holds it: the streaming encoders of the four presets and the offline encoders (int8 and
fp16 names), the decoder and the joint decision (compiled folders with coremldata.bin, model.json
and model.pt), vocab.json and metadata.json.

Usage: make_unified_standins.py OUTPUT_DIR

The models compute what the scripted stand-ins of UnifiedStandIns.h compute: encoder frame t holds
its window-local index and the token whose tone (250 Hz x k) is loudest in its middle mel column
when that band stands out of the normalised features; the decoder carries the token it was fed;
the joint emits the frame's token when it differs from the last one, else the blank.
"""
import json
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../asr"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from torchscript_folders import write_folder  # noqa: E402
from make_eou_standins import tone_bands  # noqa: E402

WIDTH = 1024
HIDDEN = 640
BANDS = 128
PRESETS = [(70, 13, 13), (70, 7, 7), (70, 2, 2), (70, 7, 1)]
OFFLINE_WINDOW = 240000


class Encoder(torch.nn.Module):
    def __init__(self, bands):
        super().__init__()
        self.bands = bands[1:]

    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor):
        mel_frames = mel.shape[2]
        frames = max((mel_frames - 1) // 8, 1)
        index = torch.tensor(self.bands, dtype=torch.long)
        out = torch.zeros(1, 1024, frames)
        for t in range(frames):
            column = min(t * 8 + 4, mel_frames - 1)
            values = mel[0, :, column].index_select(0, index)
            code = 0
            if float(torch.max(values).item()) > 1.0:  # a band that stands out of the normalised features
                code = int(torch.argmax(values).item()) + 1
            out[0, 0, t] = float(t)
            out[0, 1, t] = float(code)
        length = torch.div(mel_length + 7, 8, rounding_mode="floor").to(torch.int32)
        return out, length


class Decoder(torch.nn.Module):
    def forward(self, targets: torch.Tensor, target_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
        decoder = torch.zeros(1, 640, 1)
        decoder[0, 0, 0] = targets[0, 0].to(torch.float32)
        return decoder, h_in + 1.0, torch.zeros_like(c_in) + targets[0, 0].to(torch.float32)


class Joint(torch.nn.Module):
    def forward(self, encoder_step: torch.Tensor, decoder_step: torch.Tensor):
        last = int(torch.round(decoder_step[0, 0, 0]).item())
        code = int(torch.round(encoder_step[0, 1, 0]).item())
        token = 1024  # the blank
        if code > 0 and code != last:
            token = code
        return torch.full([1, 1, 1], token, dtype=torch.int32), torch.full([1, 1, 1], 0.9)


def main():
    root = sys.argv[1]
    os.makedirs(root, exist_ok=True)
    encoder = Encoder(tone_bands())

    def write_encoder(name, window_samples):
        mel_frames = window_samples // 160 + 1
        write_folder(root, name, encoder,
                     [("mel", "float32", [1, BANDS, mel_frames]), ("mel_length", "int32", [1])],
                     [("encoder", "float32", [1, WIDTH, (mel_frames - 1) // 8]), ("encoder_length", "int32", [1])])

    for left, chunk, right in PRESETS:
        suffix = "%d_%d_%d" % (left, chunk, right)
        for precision in ("_int8", ""):
            write_encoder("parakeet_unified_encoder_streaming_" + suffix + precision, (left + chunk + right) * 1280)
    write_encoder("parakeet_unified_encoder_int8", OFFLINE_WINDOW)
    write_encoder("parakeet_unified_encoder", OFFLINE_WINDOW)
    state = [("h_in", "float32", [2, 1, HIDDEN]), ("c_in", "float32", [2, 1, HIDDEN])]
    write_folder(root, "parakeet_unified_decoder", Decoder(),
                 [("targets", "int32", [1, 1]), ("target_length", "int32", [1])] + state,
                 [("decoder", "float32", [1, HIDDEN, 1]), ("h_out", "float32", [2, 1, HIDDEN]),
                  ("c_out", "float32", [2, 1, HIDDEN])])
    write_folder(root, "parakeet_unified_joint_decision_single_step", Joint(),
                 [("encoder_step", "float32", [1, WIDTH, 1]), ("decoder_step", "float32", [1, HIDDEN, 1])],
                 [("token_id", "int32", [1, 1, 1]), ("token_prob", "float32", [1, 1, 1])])
    vocab = {str(k): "\u2581w" + str(k) for k in range(1, 25)}
    vocab["25"] = "s"
    vocab["26"] = "."
    with open(os.path.join(root, "vocab.json"), "w") as f:
        json.dump(vocab, f)
    with open(os.path.join(root, "metadata.json"), "w") as f:
        json.dump({"model": "parakeet-unified-en-0.6b"}, f)


if __name__ == "__main__":
    main()
