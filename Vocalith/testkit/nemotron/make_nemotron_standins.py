"""Writes the English Nemotron model repositories as TorchScript stand-ins, one folder per chunk
size (2240ms, 1120ms, 560ms), each with encoder/encoder_int8, decoder, joint, decoder_joint and
preprocessor (compiled folders with coremldata.bin, model.json and model.pt), tokenizer.json and
metadata.json; and a folder "zero" whose 2240 ms encoder answers only zeros.

Usage: make_nemotron_standins.py OUTPUT_DIR

The models compute what the scripted stand-ins of NemotronStandIns.h compute: the encoder marks in
each frame the token whose tone (250 Hz x k) is loudest in its mel column, the chunk count it was
given, and whether the input's first columns were the previous input's last ones; the joint's
logits peak at that token (at 31, "MISMATCH", on a flagged frame), else at the blank.
"""
import json
import os
import sys
from typing import List

import torch

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../asr"))
sys.path.insert(0, os.path.join(here, "../streaming"))
from torchscript_folders import write_folder  # noqa: E402
from make_eou_standins import tone_bands  # noqa: E402

WIDTH = 1024
HIDDEN = 640
BANDS = 128
BLANK = 1024
PRE = 9
CARRIED = PRE - 1
MISMATCH = 31
CHANNEL = [1, 24, 70, 1024]
TIME = [1, 24, 1024, 8]
SIZES = {"2240ms": 224, "1120ms": 112, "560ms": 56}


# TorchScript sees no module constants: the functions below spell the numbers above.
def fingerprint(mel: torch.Tensor, first: int) -> float:
    columns = mel[0, :, first:first + 8].to(torch.float64)
    m = torch.arange(columns.shape[0], dtype=torch.float64).unsqueeze(1)
    j = torch.arange(8, dtype=torch.float64).unsqueeze(0)
    return float((columns * (1.0 + 0.01 * m + 0.1 * j)).sum().item())


class Encoder(torch.nn.Module):
    def __init__(self, bands: List[int]):
        super().__init__()
        self.bands = bands[1:]

    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor, cache_channel: torch.Tensor,
                cache_time: torch.Tensor, cache_len: torch.Tensor):
        columns = mel.shape[2]
        frames = max((columns - 9) // 8, 0)
        carried = float(cache_time.reshape(-1)[0].item())
        seen = fingerprint(mel, 0)
        mismatch = abs(seen - carried) > 1e-3 * max(1.0, abs(carried))
        chunk = float(cache_len[0].item())
        index = torch.tensor(self.bands, dtype=torch.long)
        out = torch.zeros(1, 1024, frames)
        for t in range(frames):
            column = min(9 + 8 * t + 4, columns - 1)
            values = mel[0, :, column].index_select(0, index)
            code = 0
            if float(torch.max(values).item()) > -9.0:
                code = int(torch.argmax(values).item()) + 1
            out[0, 0, t] = float(code)
            out[0, 1, t] = chunk
            out[0, 2, t] = 1.0 if mismatch else 0.0
            out[0, 3, t] = float(t)
        new_time = cache_time.clone().reshape(-1)
        new_time[0] = fingerprint(mel, columns - 8)
        return out, cache_channel.clone(), new_time.reshape(cache_time.shape), (cache_len + 1).to(torch.int32)


class ZeroEncoder(torch.nn.Module):
    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor, cache_channel: torch.Tensor,
                cache_time: torch.Tensor, cache_len: torch.Tensor):
        frames = max((mel.shape[2] - 9) // 8, 0)
        return (torch.zeros(1, 1024, frames), torch.zeros_like(cache_channel), torch.zeros_like(cache_time),
                torch.zeros_like(cache_len))


def logits_for(encoder: torch.Tensor, last: int) -> torch.Tensor:
    logits = torch.full([1, 1, 1, 1025], -10.0)
    code = int(torch.round(encoder[0, 0, 0]).item())
    token = 1024
    if float(encoder[0, 2, 0].item()) > 0.5:
        token = 31 if last != 31 else 1024
    elif code > 0 and code != last:
        token = code
    logits[0, 0, 0, token] = 10.0
    return logits


class Decoder(torch.nn.Module):
    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
        out = torch.zeros(1, 640, 1)
        out[0, 0, 0] = token[0, 0].to(torch.float32)
        return out, h_in + 1.0, torch.zeros_like(c_in) + token[0, 0].to(torch.float32)


class Joint(torch.nn.Module):
    def forward(self, encoder: torch.Tensor, decoder: torch.Tensor):
        return logits_for(encoder, int(torch.round(decoder[0, 0, 0]).item()))


class Fused(torch.nn.Module):
    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor,
                encoder: torch.Tensor):
        last = int(token[0, 0].item())
        return logits_for(encoder, last), h_in + 1.0, torch.zeros_like(c_in) + token[0, 0].to(torch.float32)


class Preprocessor(torch.nn.Module):
    def forward(self, audio_signal: torch.Tensor):
        return torch.zeros(1, 128, 1)


def write_set(root, chunk_frames, bands, zero=False):
    os.makedirs(os.path.join(root, "encoder"), exist_ok=True)
    total = chunk_frames + PRE
    state = [("h_in", "float32", [2, 1, HIDDEN]), ("c_in", "float32", [2, 1, HIDDEN])]
    state_out = [("h_out", "float32", [2, 1, HIDDEN]), ("c_out", "float32", [2, 1, HIDDEN])]
    step = [("token", "int32", [1, 1]), ("token_length", "int32", [1])] + state
    logits = [("logits", "float32", [1, 1, 1, BLANK + 1])]
    write_folder(os.path.join(root, "encoder"), "encoder_int8", ZeroEncoder() if zero else Encoder(bands),
                 [("mel", "float32", [1, BANDS, total]), ("mel_length", "int32", [1]),
                  ("cache_channel", "float32", CHANNEL), ("cache_time", "float32", TIME), ("cache_len", "int32", [1])],
                 [("encoded", "float32", [1, WIDTH, -1]), ("cache_channel_out", "float32", CHANNEL),
                  ("cache_time_out", "float32", TIME), ("cache_len_out", "int32", [1])])
    write_folder(root, "decoder", Decoder(), step, [("decoder_out", "float32", [1, HIDDEN, 1])] + state_out)
    write_folder(root, "joint", Joint(),
                 [("encoder", "float32", [1, WIDTH, 1]), ("decoder", "float32", [1, HIDDEN, 1])], logits)
    write_folder(root, "decoder_joint", Fused(), step + [("encoder", "float32", [1, WIDTH, 1])], logits + state_out)
    write_folder(root, "preprocessor", Preprocessor(), [("audio_signal", "float32", [1, -1])],
                 [("mel", "float32", [1, BANDS, -1])])
    vocab = {str(k): "\u2581w" + str(k) for k in range(1, 31)}
    vocab[str(MISMATCH)] = "\u2581MISMATCH"
    with open(os.path.join(root, "tokenizer.json"), "w") as f:
        json.dump(vocab, f)
    metadata = {"sample_rate": 16000, "mel_features": BANDS, "chunk_mel_frames": chunk_frames,
                "chunk_ms": chunk_frames * 10, "pre_encode_cache": PRE, "total_mel_frames": total,
                "vocab_size": BLANK, "blank_idx": BLANK, "encoder_dim": WIDTH, "decoder_hidden": HIDDEN,
                "decoder_layers": 2, "cache_channel_shape": CHANNEL, "cache_time_shape": TIME}
    with open(os.path.join(root, "metadata.json"), "w") as f:
        json.dump(metadata, f)


def main():
    out = sys.argv[1]
    bands = tone_bands()
    for size, frames in SIZES.items():
        write_set(os.path.join(out, size), frames, bands)
    write_set(os.path.join(out, "zero"), SIZES["2240ms"], bands, zero=True)


if __name__ == "__main__":
    main()
