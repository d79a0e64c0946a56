"""Writes the end-of-utterance model set as TorchScript stand-ins, one folder per chunk size
(160ms, 320ms, 1280ms), each with streaming_encoder, decoder, joint_decision and
decoder_joint_decision_fused (compiled folders with coremldata.bin, model.json and model.pt) and
vocab.json; and bands.json, the mel band of each tone.

Usage: make_eou_standins.py OUTPUT_DIR

The models compute what the scripted stand-ins of EouStandIns.h compute: the encoder marks in each
frame the token whose tone (250 Hz x k) dominates its mel column, the end of speech, the chunk
count it was given and the sum of its pre-cache; the joint answers from that frame and the last
token.
"""
import json
import math
import os
import sys
from typing import List

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../asr"))
from torchscript_folders import write_folder  # noqa: E402

WIDTH = 512
HIDDEN = 640
BANDS = 128
BLANK = 1026
EOU = 1024
TONES = 30
SPEECH_FLOOR = -9.0
PRE_CACHE = {"160ms": 16, "320ms": 9, "1280ms": 16}


def tone_bands():
    """The strongest band of the front end's Slaney filterbank (16 kHz, FFT 512, 0-8000 Hz, 128
    bands) at each tone's FFT bin."""
    step = 200.0 / 3.0
    log_step = math.log(6.4) / 27.0

    def to_mel(f):
        return f / step if f < 1000.0 else 15.0 + math.log(f / 1000.0) / log_step

    def to_hz(m):
        return m * step if m < 15.0 else 1000.0 * math.exp((m - 15.0) * log_step)

    top = to_mel(8000.0)
    hz = [to_hz(top * i / (BANDS + 1)) for i in range(BANDS + 2)]
    bands = [0]
    for k in range(1, TONES + 1):
        f = 16000.0 * (8 * k) / 512
        best, best_weight = 0, -1.0
        for m in range(BANDS):
            lower, centre, upper = hz[m], hz[m + 1], hz[m + 2]
            w = 0.0
            if lower <= f < centre:
                w = (f - lower) / (centre - lower)
            elif centre <= f <= upper:
                w = (upper - f) / (upper - centre)
            w *= 2.0 / (upper - lower)
            if w > best_weight:
                best, best_weight = m, w
        bands.append(best)
    return bands


class Encoder(torch.nn.Module):
    def __init__(self, bands: List[int]):
        super().__init__()
        self.bands = bands[1:]

    def forward(self, audio_signal: torch.Tensor, audio_length: torch.Tensor, pre_cache: torch.Tensor,
                cache_last_channel: torch.Tensor, cache_last_time: torch.Tensor,
                cache_last_channel_len: torch.Tensor):
        mel_frames = audio_signal.shape[2]
        step = 4 if mel_frames == 17 else 8
        frames = max(mel_frames // step, 1)
        valid = frames
        if mel_frames == 17:
            valid = 2
        elif mel_frames == 64:
            valid = 4
        elif mel_frames == 129:
            valid = 16
        valid = min(valid, frames)
        time_flat = cache_last_time.reshape(-1)
        previous = int(time_flat[0].item())
        pause = bool(time_flat[1].item() > 0.5)
        chunk = float(cache_last_channel_len[0].item())
        pre_sum = float(pre_cache.to(torch.float64).sum().item())
        index = torch.tensor(self.bands, dtype=torch.long)
        out = torch.zeros(1, 512, frames)
        codes: List[int] = []
        for t in range(frames):
            column = min(t * step + step // 2, mel_frames - 1)
            values = audio_signal[0, :, column].index_select(0, index)
            best = torch.max(values)
            code = 0
            if float(best.item()) > -9.0:
                code = int(torch.argmax(values).item()) + 1
            after_speech = previous > 0 or (t == 0 and pause)
            out[0, 0, t] = float(code)
            out[0, 1, t] = 1.0 if code == 0 and after_speech else 0.0
            out[0, 2, t] = chunk
            out[0, 3, t] = pre_sum
            out[0, 4, t] = float(t)
            previous = code
            codes.append(code)
        kept = pre_cache.shape[2]
        joined = torch.cat([pre_cache, audio_signal], 2)
        new_pre_cache = joined[:, :, joined.shape[2] - kept:].contiguous()
        new_time = cache_last_time.clone().reshape(-1)
        decoded = codes[:valid]
        spoke = False
        for c in decoded:
            if c > 0:
                spoke = True
        new_time[0] = float(decoded[-1])
        new_time[1] = 1.0 if spoke and decoded[-1] == 0 else 0.0
        return (out, new_pre_cache, cache_last_channel.clone(), new_time.reshape(cache_last_time.shape),
                (cache_last_channel_len + 1).to(torch.int32))


class Decoder(torch.nn.Module):
    def forward(self, targets: torch.Tensor, target_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
        decoder = torch.zeros(1, 640, 1)
        decoder[0, 0, 0] = targets[0, 0].to(torch.float32)
        return decoder, h_in + 1.0, torch.zeros_like(c_in) + targets[0, 0].to(torch.float32)


def decide(encoder_step: torch.Tensor, last: int) -> int:
    code = int(torch.round(encoder_step[0, 0, 0]).item())
    if code > 0 and code != last:
        return code
    if float(encoder_step[0, 1, 0].item()) > 0.5:
        return 1024
    return 1026


class Joint(torch.nn.Module):
    def forward(self, encoder_step: torch.Tensor, decoder_step: torch.Tensor):
        last = int(torch.round(decoder_step[0, 0, 0]).item())
        return torch.full([1, 1, 1], decide(encoder_step, last), dtype=torch.int32)


class Fused(torch.nn.Module):
    def forward(self, targets: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor, encoder_step: torch.Tensor):
        last = int(targets[0, 0].item())
        token = torch.full([1, 1, 1], decide(encoder_step, last), dtype=torch.int32)
        return token, h_in + 1.0, torch.zeros_like(c_in) + targets[0, 0].to(torch.float32)


def write_set(root, pre, bands):
    os.makedirs(root, exist_ok=True)
    state = [("h_in", "float32", [1, 1, HIDDEN]), ("c_in", "float32", [1, 1, HIDDEN])]
    state_out = [("h_out", "float32", [1, 1, HIDDEN]), ("c_out", "float32", [1, 1, HIDDEN])]
    caches = [("cache_last_channel", "float32", [17, 1, 70, 512]), ("cache_last_time", "float32", [17, 1, 512, 8]),
              ("cache_last_channel_len", "int32", [1])]
    write_folder(root, "streaming_encoder", Encoder(bands),
                 [("audio_signal", "float32", [1, BANDS, -1]), ("audio_length", "int32", [1]),
                  ("pre_cache", "float32", [1, BANDS, pre])] + caches,
                 [("encoded_output", "float32", [1, WIDTH, -1]), ("new_pre_cache", "float32", [1, BANDS, pre])]
                 + [("new_" + n, t, s) for n, t, s in caches])
    write_folder(root, "decoder", Decoder(),
                 [("targets", "int32", [1, 1]), ("target_length", "int32", [1])] + state,
                 [("decoder", "float32", [1, HIDDEN, -1])] + state_out)
    write_folder(root, "joint_decision", Joint(),
                 [("encoder_step", "float32", [1, WIDTH, 1]), ("decoder_step", "float32", [1, HIDDEN, 1])],
                 [("token_id", "int32", [1, 1, 1])])
    write_folder(root, "decoder_joint_decision_fused", Fused(),
                 [("targets", "int32", [1, 1])] + state + [("encoder_step", "float32", [1, WIDTH, 1])],
                 [("token_id", "int32", [1, 1, 1])] + state_out)
    vocab = {str(k): "\u2581w" + str(k) for k in range(1, 25)}
    vocab[str(EOU)] = "<EOU>"
    with open(os.path.join(root, "vocab.json"), "w") as f:
        json.dump(vocab, f)


def main():
    out = sys.argv[1]
    bands = tone_bands()
    for size, pre in PRE_CACHE.items():
        write_set(os.path.join(out, size), pre, bands)
    with open(os.path.join(out, "bands.json"), "w") as f:
        json.dump(bands, f)


if __name__ == "__main__":
    main()
