"""Writes the Cohere model set as TorchScript stand-ins into OUTPUT_DIR/cohere: the encoder, the
cache-external decoder of both variants (v2 with the fixed self-mask, v1 with the growing one) with
float16 caches, and vocab.json.

Usage: make_cohere_standins.py OUTPUT_DIR

They compute what the scripted stand-ins of CohereStandIns.h compute: encoder frame j carries
1 + the loudest band of mel frame 8 j (0 when the frame is flat); the decoder writes the fed token
into every cache at its position, reads the history back through its self-mask, and answers the
steady runs of the encoder frames its cross mask opens (100 + band / 16, 6 for flat frames), then
the end id 3; a history that is not the prompt and the answers so far answers 2.
"""
import json
import os
import sys
from typing import Dict, List

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../asr"))
from torchscript_folders import write_folder  # noqa: E402


class CohereEncoder(torch.nn.Module):
    def forward(self, input_features: torch.Tensor, feature_length: torch.Tensor):
        idx = torch.clamp(torch.arange(438) * 8, max=input_features.shape[2] - 1)
        frames = input_features[0][:, idx]
        top = frames.argmax(dim=0)
        flat = frames.max(dim=0).values == frames.min(dim=0).values
        code = torch.where(flat, torch.zeros_like(top), top + 1).to(torch.float32)
        hidden = torch.zeros(1, 438, 1280)
        hidden[0, :, 0] = code
        return hidden


def spelled(hidden: torch.Tensor, open_frames: int) -> List[int]:
    values = torch.round(hidden[0, :, 0]).to(torch.int64)[:open_frames]
    codes = torch.where(values == 0, torch.full_like(values, 6), 100 + torch.div(values - 1, 16, rounding_mode="floor"))
    runs, counts = torch.unique_consecutive(codes, return_counts=True)
    steady = torch.unique_consecutive(runs[counts >= 3])
    return torch.jit.annotate(List[int], steady.tolist())


class CohereDecoder(torch.nn.Module):
    def forward(self, input_id: torch.Tensor, position_id: torch.Tensor, encoder_hidden_states: torch.Tensor,
                cross_attention_mask: torch.Tensor, attention_mask: torch.Tensor,
                k_cache_0: torch.Tensor, v_cache_0: torch.Tensor, k_cache_1: torch.Tensor, v_cache_1: torch.Tensor,
                k_cache_2: torch.Tensor, v_cache_2: torch.Tensor, k_cache_3: torch.Tensor, v_cache_3: torch.Tensor,
                k_cache_4: torch.Tensor, v_cache_4: torch.Tensor, k_cache_5: torch.Tensor, v_cache_5: torch.Tensor,
                k_cache_6: torch.Tensor, v_cache_6: torch.Tensor, k_cache_7: torch.Tensor, v_cache_7: torch.Tensor):
        s = int(position_id[0, 0].item())
        tok = int(input_id[0, 0].item())
        caches = [k_cache_0, v_cache_0, k_cache_1, v_cache_1, k_cache_2, v_cache_2, k_cache_3, v_cache_3,
                  k_cache_4, v_cache_4, k_cache_5, v_cache_5, k_cache_6, v_cache_6, k_cache_7, v_cache_7]
        outs: List[torch.Tensor] = []
        for c in caches:
            o = c.clone()
            if 0 <= s < 108:
                o[0, 0, s, 0] = float(tok // 128)
                o[0, 0, s, 1] = float(tok % 128)
            outs.append(o)

        # Plain lists and fixed shapes: the executor would otherwise specialise the graph anew for
        # every position.
        mask: List[float] = attention_mask.reshape(-1).to(torch.float32).tolist()
        length = len(mask)
        good = length == 108 or length == s + 1
        for p in range(length):
            good = good and mask[p] == (0.0 if p <= s else -10000.0)
        cross: List[float] = cross_attention_mask.reshape(-1).to(torch.float32).tolist()
        open_frames = 0
        while open_frames < len(cross) and cross[open_frames] == 0.0:
            open_frames += 1
        for j in range(open_frames, len(cross)):
            good = good and cross[j] == -10000.0

        stacked = torch.stack([o[0, 0, :, 0:2] for o in outs])  # [16, 108, 2]
        agree = (stacked == stacked[0]).all(dim=2).all(dim=0)  # per position
        tokens: List[int] = (stacked[0, :, 0] * 128 + stacked[0, :, 1]).to(torch.int64).tolist()
        agreeing: List[bool] = agree.tolist()
        history: List[int] = []
        for p in range(min(s + 1, 108)):
            good = good and agreeing[p]
            history.append(tokens[p])
        prompt = [13764, 7, 4, 16, -1, -1, 5, 9, 11, 13]
        for p in range(min(len(history), 10)):
            if prompt[p] < 0:
                good = good and history[p] == history[4]
            else:
                good = good and history[p] == prompt[p]
        answer = 0
        if s >= 9:
            codes = spelled(encoder_hidden_states, open_frames)
            g = s - 9
            for k in range(g):
                good = good and k < len(codes) and history[10 + k] == codes[k]
            answer = 2 if not good else (codes[g] if g < len(codes) else 3)
        logits = torch.zeros(1, 16384)
        logits[0, answer] = 1.0
        result: Dict[str, torch.Tensor] = {"logits": logits}
        names = ["k_cache_0", "v_cache_0", "k_cache_1", "v_cache_1", "k_cache_2", "v_cache_2", "k_cache_3",
                 "v_cache_3", "k_cache_4", "v_cache_4", "k_cache_5", "v_cache_5", "k_cache_6", "v_cache_6",
                 "k_cache_7", "v_cache_7"]
        for i in range(16):
            result[names[i] + "_out"] = outs[i]
        return result


def main():
    out = os.path.join(sys.argv[1], "cohere")
    os.makedirs(out, exist_ok=True)
    write_folder(out, "cohere_encoder", CohereEncoder(),
                 [("input_features", "float32", [1, 128, 3500]), ("feature_length", "int32", [1])],
                 [("hidden_states", "float32", [1, 438, 1280])])
    caches = [(kind + "_cache_" + str(i), "float16", [1, 8, 108, 128]) for i in range(8) for kind in ("k", "v")]
    outputs = [("logits", "float32", [1, 16384])] + [(n + "_out", t, s) for n, t, s in caches]
    for name, self_mask in (("cohere_decoder_cache_external_v2", [1, 1, 1, 108]),
                            ("cohere_decoder_cache_external", [1, 1, 1, -1])):
        inputs = [("input_id", "int32", [1, 1]), ("position_id", "int32", [1, 1]),
                  ("encoder_hidden_states", "float32", [1, -1, -1]),
                  ("cross_attention_mask", "float16", [1, 1, 1, -1]), ("attention_mask", "float16", self_mask)]
        write_folder(out, name, CohereDecoder(), inputs + caches, outputs)
    pieces = {"0": "<unk>", "1": "<|nospeech|>", "2": "<pad>", "3": "<|endoftext|>", "4": "<|startoftranscript|>",
              "6": "\u2581flat"}
    pieces.update({str(100 + b): "\u2581b" + str(b) for b in range(8)})
    with open(os.path.join(out, "vocab.json"), "w", encoding="utf-8") as f:
        json.dump(pieces, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
