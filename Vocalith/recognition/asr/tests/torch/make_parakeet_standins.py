"""Writes a Parakeet v3 model set of TorchScript stand-ins: Preprocessor, Encoder, Decoder and
JointDecisionv3 (compiled folders with coremldata.bin, model.json and model.pt).

Usage: make_parakeet_standins.py OUTPUT_DIR

Every encoder frame carries its index in hidden element 0 and the decoder's output carries the
token it was fed, so the joint can emit token 100 + f / 10 at the frames f = 10, 20, 30.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../testkit/recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

HIDDEN = 1024
BLANK = 8192


class Preprocessor(torch.nn.Module):
    def forward(self, audio_signal: torch.Tensor, audio_length: torch.Tensor):
        frames = audio_signal.shape[1] // 160
        mel = torch.zeros(1, 4, frames)
        mel_length = torch.div(audio_length + 159, 160, rounding_mode="floor").to(torch.int32)
        return mel, mel_length


class Encoder(torch.nn.Module):
    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor):
        frames = (mel.shape[2] + 7) // 8
        encoder = torch.zeros(1, 1024, frames)
        encoder[0, 0, :] = torch.arange(frames, dtype=torch.float32)
        encoder_length = torch.clamp(torch.div(mel_length + 7, 8, rounding_mode="floor"), max=frames).to(torch.int32)
        return encoder, encoder_length


class Decoder(torch.nn.Module):
    def forward(self, targets: torch.Tensor, target_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
        decoder = torch.zeros(1, 640, 1)
        decoder[0, 0, 0] = targets[0, 0].to(torch.float32)
        return decoder, h_in + 1.0, torch.zeros_like(c_in) + targets[0, 0].to(torch.float32)


class Joint(torch.nn.Module):
    def forward(self, encoder_step: torch.Tensor, decoder_step: torch.Tensor):
        frame = int(torch.round(encoder_step[0, 0, 0]).item())
        last = int(torch.round(decoder_step[0, 0, 0]).item())
        token = 8192
        if frame > 0 and frame <= 30 and frame % 10 == 0 and last != 100 + frame // 10:
            token = 100 + frame // 10
        token_id = torch.full([1, 1, 1], token, dtype=torch.int32)
        return token_id, torch.full([1, 1, 1], 0.9), torch.ones(1, 1, 1, dtype=torch.int32)


def main():
    root = sys.argv[1]
    write_folder(root, "Preprocessor", Preprocessor(),
                 [("audio_signal", "float32", [1, -1]), ("audio_length", "int32", [1])],
                 [("mel", "float32", [1, 4, -1]), ("mel_length", "int32", [1])])
    write_folder(root, "Encoder", Encoder(),
                 [("mel", "float32", [1, 4, -1]), ("mel_length", "int32", [1])],
                 [("encoder", "float32", [1, HIDDEN, -1]), ("encoder_length", "int32", [1])])
    write_folder(root, "Decoder", Decoder(),
                 [("targets", "int32", [1, 1]), ("target_length", "int32", [1]),
                  ("h_in", "float32", [2, 1, 640]), ("c_in", "float32", [2, 1, 640])],
                 [("decoder", "float32", [1, 640, 1]), ("h_out", "float32", [2, 1, 640]),
                  ("c_out", "float32", [2, 1, 640])])
    write_folder(root, "JointDecisionv3", Joint(),
                 [("encoder_step", "float32", [1, HIDDEN, 1]), ("decoder_step", "float32", [1, 640, 1])],
                 [("token_id", "int32", [1, 1, 1]), ("token_prob", "float32", [1, 1, 1]),
                  ("duration", "int32", [1, 1, 1])])


if __name__ == "__main__":
    main()
