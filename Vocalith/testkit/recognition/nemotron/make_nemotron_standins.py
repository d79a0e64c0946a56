"""Writes the English Nemotron model repositories as TorchScript stand-ins, one folder per chunk
size (2240ms, 1120ms, 560ms), each with encoder/encoder_int8, decoder, joint, decoder_joint and
preprocessor (compiled folders with coremldata.bin, model.json and model.pt), tokenizer.json and
metadata.json; and a folder "zero" whose 2240 ms encoder answers only zeros. Below "multilingual",
the multilingual family (see write_multilingual).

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


def differs(seen: float, carried: float) -> bool:
    """Whether two fingerprints are of different mel columns."""
    return abs(seen - carried) > 1e-3 * max(1.0, abs(carried))


def tone_codes(mel: torch.Tensor, bands: List[int]) -> List[int]:
    """Per encoder frame (8 mel columns after the 9 of the pre-encode cache): the tone loudest in
    its middle column, 0 for silence."""
    columns = mel.shape[2]
    index = torch.tensor(bands, dtype=torch.long)
    codes: List[int] = []
    for t in range(max((columns - 9) // 8, 0)):
        values = mel[0, :, min(9 + 8 * t + 4, columns - 1)].index_select(0, index)
        code = 0
        if float(torch.max(values).item()) > -9.0:
            code = int(torch.argmax(values).item()) + 1
        codes.append(code)
    return codes


class Encoder(torch.nn.Module):
    def __init__(self, bands: List[int]):
        super().__init__()
        self.bands = bands[1:]

    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor, cache_channel: torch.Tensor,
                cache_time: torch.Tensor, cache_len: torch.Tensor):
        columns = mel.shape[2]
        frames = max((columns - 9) // 8, 0)
        mismatch = differs(fingerprint(mel, 0), float(cache_time.reshape(-1)[0].item()))
        chunk = float(cache_len[0].item())
        codes = tone_codes(mel, self.bands)
        out = torch.zeros(1, 1024, frames)
        for t in range(frames):
            out[0, 0, t] = float(codes[t])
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


# The multilingual family. Frame t of a chunk holds [tone code, global frame index, prompt id,
# mismatch, 0...]: the code is the tone loudest in the frame's middle mel column (0: silence), the
# index counts frames over the stream (chunks seen x frames + t), and mismatch flags an input whose
# first 8 mel columns are not the previous call's last 8 or caches that were not carried together.
# "encoder_proj" holds the same frames time-major, 640 wide. Every decoder side answers from
# (frame, last token): a flagged frame gives "MISMATCH" once; the tag tone gives the language tag of
# the frame's prompt (fr: <fr>, ja: <ja>, else <en>); another tone its token unless it is the last
# token; else the blank.
ML_DIM = 8
ML_PROJ = 640
ML_VOCAB = 64
ML_BLANK = 64
ML_MISMATCH = 31
ML_TAG_TONE = 30
ML_TAGS = {"<en>": 40, "<fr>": 41, "<ja>": 42}
ML_PROMPTS = {"auto": 0, "en": 1, "fr": 2, "ja": 3}
ML_CHANNEL = [1, 2, 4, 8]
ML_TIME = [1, 2, 8, 4]
ML_STEP_STATE = [2, 1, HIDDEN]


def ml_frames(mel: torch.Tensor, bands: List[int], chunk: int, prompt: int, mismatch: bool) -> torch.Tensor:
    codes = tone_codes(mel, bands)
    frames = len(codes)
    out = torch.zeros(1, 8, frames)
    for t in range(frames):
        out[0, 0, t] = float(codes[t])
        out[0, 1, t] = float(chunk * frames + t)
        out[0, 2, t] = float(prompt)
        out[0, 3, t] = 1.0 if mismatch else 0.0
    return out


def ml_projected(encoded: torch.Tensor) -> torch.Tensor:
    frames = encoded.shape[2]
    proj = torch.zeros(1, frames, 640)
    proj[0, :, 0:8] = encoded[0].transpose(0, 1)
    return proj


class MlEncoder(torch.nn.Module):
    """The caches as tensors ("cache_channel_out" the input + 1, element 0 of "cache_time_out" the
    fingerprint of the input's last 8 mel columns) or, stateful, in the model's state (element 0
    of "cache_channel" counting the chunks, of "cache_time" the fingerprint); "cache_len_out" is
    "cache_len" + 1 either way, and the counts must agree."""

    def __init__(self, bands: List[int], stateful: bool):
        super().__init__()
        self.bands = bands[1:]
        self.stateful = stateful

    def forward(self, mel: torch.Tensor, mel_length: torch.Tensor, cache_len: torch.Tensor, prompt_id: torch.Tensor,
                cache_channel: torch.Tensor, cache_time: torch.Tensor):
        lengths = int(cache_len[0].item()) - 1
        counted = int(cache_channel.reshape(-1)[0].item())
        mismatch = differs(fingerprint(mel, 0), float(cache_time.reshape(-1)[0].item())) or counted != lengths
        encoded = ml_frames(mel, self.bands, counted if self.stateful else lengths, int(prompt_id[0].item()),
                            mismatch)
        outputs = [encoded, ml_projected(encoded), (cache_len + 1).to(torch.int32)]
        tail = fingerprint(mel, mel.shape[2] - 8)
        if self.stateful:
            cache_channel.add_(1.0)
            cache_time.reshape(-1)[0] = tail
            return outputs
        new_time = (cache_time + 1.0).reshape(-1)
        new_time[0] = tail
        return outputs + [cache_channel + 1.0, new_time.reshape(cache_time.shape)]


def ml_token(frame: torch.Tensor, last: int) -> int:
    """The table of every decoder side: frame is the first 8 values of the frame."""
    if float(frame[3].item()) > 0.5:
        return 31 if last != 31 else 64
    code = int(torch.round(frame[0]).item())
    answer = 64
    if code == 30:
        prompt = int(torch.round(frame[2]).item())
        answer = 41 if prompt == 2 else (42 if prompt == 3 else 40)
    elif code > 0:
        answer = code
    return 64 if answer == last else answer


def ml_logits(token: int) -> torch.Tensor:
    logits = torch.full([1, 1, 1, 65], -10.0)
    logits[0, 0, 0, token] = 10.0
    return logits


def ml_next_state(token: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
    return h_in + 1.0, torch.zeros_like(c_in) + token[0, 0].to(torch.float32)


class MlFused(torch.nn.Module):
    """decoder_joint (B1): logits from the frame fed as "encoder" [1, 8, 1]."""

    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor,
                encoder: torch.Tensor):
        h, c = ml_next_state(token, h_in, c_in)
        return ml_logits(ml_token(encoder[0, :, 0], int(token[0, 0].item()))), h, c


class MlFusedProjected(torch.nn.Module):
    """decoder_joint_noencproj (B3): logits from the projected frame [1, 1, 640]."""

    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor,
                encoder_proj: torch.Tensor):
        h, c = ml_next_state(token, h_in, c_in)
        return ml_logits(ml_token(encoder_proj[0, 0, 0:8], int(token[0, 0].item()))), h, c


class MlFusedArgmax(torch.nn.Module):
    """decoder_joint_argmax (B2): the token id itself."""

    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor,
                encoder: torch.Tensor):
        h, c = ml_next_state(token, h_in, c_in)
        answer = ml_token(encoder[0, :, 0], int(token[0, 0].item()))
        return torch.tensor([answer], dtype=torch.int32), h, c


class MlDecoder(torch.nn.Module):
    def forward(self, token: torch.Tensor, token_length: torch.Tensor, h_in: torch.Tensor, c_in: torch.Tensor):
        out = torch.zeros(1, 640, 1)
        out[0, 0, 0] = token[0, 0].to(torch.float32)
        h, c = ml_next_state(token, h_in, c_in)
        return out, h, c


class MlJoint(torch.nn.Module):
    def forward(self, encoder: torch.Tensor, decoder: torch.Tensor):
        return ml_logits(ml_token(encoder[0, :, 0], int(torch.round(decoder[0, 0, 0]).item())))


class MlBatchedJoint(torch.nn.Module):
    """joint_noencproj_batched: K projected frames [1, K, 640] against one decoder output, the
    per-frame joints' answers row by row [1, K, 1, 65]."""

    def __init__(self, half: bool):
        super().__init__()
        self.half = half

    def forward(self, encoder_proj: torch.Tensor, decoder: torch.Tensor):
        rows = encoder_proj.shape[1]
        last = int(torch.round(decoder[0, 0, 0]).item())
        logits = torch.full([1, rows, 1, 65], -10.0)
        for k in range(rows):
            logits[0, k, 0, ml_token(encoder_proj[0, k, 0:8], last)] = 10.0
        return logits.to(torch.float16) if self.half else logits


def add_states(folder, states):
    manifest_file = os.path.join(folder, "model.json")
    with open(manifest_file) as f:
        manifest = json.load(f)
    manifest["states"] = [{"name": n, "dataType": t, "shape": s} for n, t, s in states]
    with open(manifest_file, "w") as f:
        json.dump(manifest, f, indent=2)


def write_multilingual_set(root, chunk_frames, bands, stateful, half):
    """Every decode model (B2, B3, B1, the bare pair) beside the encoder; tests copy subsets. With
    `half`, "encoded" and every "logits" are float16."""
    os.makedirs(root, exist_ok=True)
    total = chunk_frames + PRE
    frames = chunk_frames // 8
    wide = "float16" if half else "float32"
    encoder_inputs = [("mel", "float32", [1, BANDS, total]), ("mel_length", "int32", [1]),
                      ("cache_len", "int32", [1]), ("prompt_id", "int32", [1])]
    encoder_outputs = [("encoded", wide, [1, ML_DIM, frames]), ("encoder_proj", "float32", [1, frames, ML_PROJ]),
                       ("cache_len_out", "int32", [1])]
    caches = [("cache_channel", "float32", ML_CHANNEL), ("cache_time", "float32", ML_TIME)]
    if stateful:
        write_folder(root, "encoder", MlEncoder(bands, True), encoder_inputs, encoder_outputs)
        add_states(os.path.join(root, "encoder.mlmodelc"), caches)
    else:
        write_folder(root, "encoder", MlEncoder(bands, False), encoder_inputs + caches,
                     encoder_outputs + [("cache_channel_out", "float32", ML_CHANNEL),
                                        ("cache_time_out", "float32", ML_TIME)])
    state = [("h_in", "float32", ML_STEP_STATE), ("c_in", "float32", ML_STEP_STATE)]
    state_out = [("h_out", "float32", ML_STEP_STATE), ("c_out", "float32", ML_STEP_STATE)]
    step = [("token", "int32", [1, 1]), ("token_length", "int32", [1])] + state
    logits = [("logits", wide, [1, 1, 1, ML_BLANK + 1])]
    frame = [("encoder", "float32", [1, ML_DIM, 1])]
    write_folder(root, "decoder_joint", MlFused(), step + frame, logits + state_out)
    write_folder(root, "decoder_joint_noencproj", MlFusedProjected(),
                 step + [("encoder_proj", "float32", [1, 1, ML_PROJ])], logits + state_out)
    write_folder(root, "decoder_joint_argmax", MlFusedArgmax(), step + frame, [("token_id", "int32", [1])] + state_out)
    write_folder(root, "decoder", MlDecoder(), step, [("decoder_out", "float32", [1, HIDDEN, 1])] + state_out)
    write_folder(root, "joint", MlJoint(), frame + [("decoder", "float32", [1, HIDDEN, 1])], logits)
    vocab = {str(k): "\u2581w" + str(k) for k in range(1, ML_TAG_TONE)}
    vocab[str(ML_MISMATCH)] = "\u2581MISMATCH"
    for tag, token in ML_TAGS.items():
        vocab[str(token)] = tag
    with open(os.path.join(root, "tokenizer.json"), "w") as f:
        json.dump(vocab, f)
    metadata = {"sample_rate": 16000, "mel_features": BANDS, "chunk_mel_frames": chunk_frames,
                "chunk_ms": chunk_frames * 10, "pre_encode_cache": PRE, "total_mel_frames": total,
                "vocab_size": ML_VOCAB, "blank_idx": ML_BLANK, "encoder_dim": ML_DIM, "decoder_hidden": HIDDEN,
                "decoder_layers": 2, "cache_channel_shape": ML_CHANNEL, "cache_time_shape": ML_TIME,
                "num_prompts": len(ML_PROMPTS), "default_prompt_id": 0, "prompt_dictionary": ML_PROMPTS,
                "lang_tag_token_ids": sorted(ML_TAGS.values())}
    with open(os.path.join(root, "metadata.json"), "w") as f:
        json.dump(metadata, f)


BATCHED_K = [1, 3, 4, 8]


def write_batched_joints(root):
    """root/k<K>-<type>/joint_noencproj_batched.mlmodelc for each K and score type; tests add one
    to a variant's folder."""
    for k in BATCHED_K:
        for wide in ["float32", "float16"]:
            write_folder(os.path.join(root, "k" + str(k) + "-" + wide), "joint_noencproj_batched",
                         MlBatchedJoint(wide == "float16"),
                         [("encoder_proj", "float32", [1, k, ML_PROJ]), ("decoder", "float32", [1, HIDDEN, 1])],
                         [("logits", wide, [1, k, 1, ML_BLANK + 1])])


def write_multilingual(out, bands):
    """The repository's variants: latin/1120ms (caches as tensors) and multilingual/560ms (caches
    in the encoder's state; float16 frames and logits); beside them, under "batched", the batched
    joints."""
    write_multilingual_set(os.path.join(out, "latin", "1120ms"), SIZES["1120ms"], bands, False, False)
    write_multilingual_set(os.path.join(out, "multilingual", "560ms"), SIZES["560ms"], bands, True, True)
    write_batched_joints(os.path.join(out, "batched"))


def main():
    out = sys.argv[1]
    bands = tone_bands()
    for size, frames in SIZES.items():
        write_set(os.path.join(out, size), frames, bands)
    write_set(os.path.join(out, "zero"), SIZES["2240ms"], bands, zero=True)
    write_multilingual(os.path.join(out, "multilingual"), bands)


if __name__ == "__main__":
    main()
