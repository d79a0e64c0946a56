"""Writes TorchScript stand-ins of the autoregressive engines' models into OUTPUT_DIR, under the
repositories' file names: chatterbox-multilingual/, chatterbox-nano/ (standard and extended
buckets) and neutts-2e/. Only the model folders; tables, tokenizers and voices come from the tests.

Usage: make_chatterbox_standins.py OUTPUT_DIR

The networks are the scripted twins (ChatterboxGenerationStandIns.h, NeuTtsTwins.h) written once
more in torch, with the real shapes, so that a run through libtorch can be checked against a run
through the scripted backend value for value:
- Chatterbox prefill: logits [1, B, V] peak (100) at the id in element 0 of the last filled row,
  the unconditional half one id further; layer l of "kv_k" starts with l + 1 and ends with
  -(l + 1), of "kv_v" starts with "input_len" and ends with l.
- Chatterbox decode: refuses unless its float16 states hold what the prefill gave; logits peak at
  element 0 of "inputs_embeds"; multilingual attention heads 0.5, 1.0, 1.5 at key k when element 1
  of "inputs_embeds" is k + 1 (none when it is 0): the twins' `attentionKey`, chosen by the table.
- flow "mel": z + tokens[t / 2] / 1000 + c / 100000 for t < 2 token_len, 1e6 past it (in double,
  rounded once to single precision, as the twins do).
- vocoder "audio": mel(0, j / 480) + noise(j) / 1000 + phase_vec(1 + j % 8) / 10000.
- NeuTTS prefill: "logits_last" 10 at the first speech id; element 0 of key layer l holds the
  prompt length, the last element of value layer l holds l + 1. Decode: while the states hold
  those and the fed-back token is the one asked for, the peak is the next speech id, else id 1;
  the end token on top from step 10. Codec: sample j = code[j / 480] / 65536.
"""
import importlib.util
import json
import os
import sys
import tempfile

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

MULTILINGUAL = dict(batch=2, length=256, hidden=1024, vocab=8194, layers=30, state=[2, 16, 1024, 64])
NANO = dict(batch=1, length=512, hidden=768, vocab=6563, layers=12, state=[12, 1536, 64])
NEUTTS = dict(vocab=1400, speech_start=300, end_token=259, end_from_step=10, layers=28, state=[4, 2048, 128])


def numel(shape):
    n = 1
    for d in shape:
        n *= d
    return n


SOURCES = tempfile.TemporaryDirectory()  # scripting reads a class's source from its file


def stateful_module(source, name):
    """A module class from generated source: TorchScript needs a forward with one parameter per
    state, and its source in a file."""
    path = os.path.join(SOURCES.name, name + ".py")
    with open(path, "w") as f:
        f.write(source)
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.Decode


def add_states(root, name, states):
    manifest_path = os.path.join(root, name + ".mlmodelc", "model.json")
    with open(manifest_path) as f:
        manifest = json.load(f)
    manifest["states"] = [{"name": n, "dataType": "float16", "shape": s} for n, s in states]
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=2)


class ChatterboxPrefill(torch.nn.Module):
    def __init__(self, vocab: int, hidden: int, layers: int, block: int, attention: bool):
        super().__init__()
        self.vocab, self.hidden, self.layers, self.block, self.attention = vocab, hidden, layers, block, attention

    def forward(self, inputs_embeds: torch.Tensor, input_len: torch.Tensor):
        length = int(input_len[0].item())
        token = int(torch.round(inputs_embeds[0, length - 1, 0]).item())
        batch = inputs_embeds.shape[0]
        logits = torch.zeros(batch * self.vocab, dtype=torch.float32)
        if token >= 0 and token < logits.shape[0]:
            logits[token] = 100.0
        other = self.vocab + (token + 1) % self.vocab
        if other < logits.shape[0]:
            logits[other] = 100.0
        kv_k = torch.zeros(self.layers * self.block, dtype=torch.float32)
        kv_v = torch.zeros(self.layers * self.block, dtype=torch.float32)
        for l in range(self.layers):
            kv_k[l * self.block] = float(l + 1)
            kv_k[(l + 1) * self.block - 1] = -float(l + 1)
            kv_v[l * self.block] = float(length)
            kv_v[(l + 1) * self.block - 1] = float(l)
        result = {"logits": logits.reshape(1, batch, self.vocab), "kv_k": kv_k, "kv_v": kv_v}
        if self.attention:
            result["align_attn"] = torch.zeros(3, 2, 1024, dtype=torch.float32)
        return result


CHATTERBOX_DECODE = '''
import torch
from typing import List


def check(states: List[torch.Tensor], layers: int, cur_len: int):
    length = float(states[layers][0].item())
    for l in range(layers):
        k = states[l]
        v = states[layers + l]
        ok = (float(k[0].item()) == float(l + 1) and float(k[-1].item()) == -float(l + 1)
              and float(v[0].item()) == length and float(v[-1].item()) == float(l)
              and length >= 1.0 and float(cur_len) >= length)
        if not ok:
            raise RuntimeError("decode state layer " + str(l) + " does not hold the prefill's cache")


class Decode(torch.nn.Module):
    def __init__(self, vocab: int, layers: int, attention: bool):
        super().__init__()
        self.vocab, self.layers, self.attention = vocab, layers, attention

    def forward(self, inputs_embeds: torch.Tensor, cur_len: torch.Tensor, %(params)s):
        check([%(flat)s], self.layers, int(cur_len[0].item()))
        token = int(torch.round(inputs_embeds[0, 0, 0]).item())
        batch = inputs_embeds.shape[0]
        logits = torch.zeros(batch * self.vocab, dtype=torch.float32)
        if token >= 0 and token < logits.shape[0]:
            logits[token] = 100.0
        other = self.vocab + (token + 1) %% self.vocab
        if other < logits.shape[0]:
            logits[other] = 100.0
        result = {"logits": logits.reshape(1, batch, self.vocab)}
        if self.attention:
            attention = torch.zeros(3, 1024, dtype=torch.float32)
            key = int(torch.round(inputs_embeds[0, 0, 1]).item()) - 1
            if key >= 0 and key < 1024:
                for h in range(3):
                    attention[h, key] = 0.5 * float(h + 1)
            result["align_attn"] = attention
        return result
'''

NEUTTS_DECODE = '''
import torch
from typing import List


class Decode(torch.nn.Module):
    def __init__(self, vocab: int, layers: int, speech_start: int, end_token: int, end_from_step: int):
        super().__init__()
        self.vocab, self.layers = vocab, layers
        self.speech_start, self.end_token, self.end_from_step = speech_start, end_token, end_from_step

    def forward(self, input_ids: torch.Tensor, cur_len: torch.Tensor, %(params)s):
        states: List[torch.Tensor] = [%(flat)s]
        base = int(states[0].reshape(-1)[0].item())
        transferred = base > 0
        for l in range(self.layers):
            if transferred:
                k = states[l].reshape(-1)
                v = states[self.layers + l].reshape(-1)
                transferred = float(k[0].item()) == float(base) and float(v[-1].item()) == float(l + 1)
        step = int(cur_len[0].item()) - base
        token = int(input_ids.reshape(-1)[0].item())
        chained = token == self.speech_start + step %% 1000
        logits = torch.zeros(1, self.vocab, dtype=torch.float32)
        peak = self.speech_start + (step + 1) %% 1000 if transferred and chained else 1
        if peak < self.vocab:
            logits[0, peak] = 10.0
        if self.end_from_step >= 0 and step >= self.end_from_step and self.end_token < self.vocab:
            logits[0, self.end_token] = 20.0
        return {"logits": logits}
'''


def decode_class(template, names):
    params = ", ".join("%s: torch.Tensor" % n for n in names)
    flat = ", ".join("%s.reshape(-1)" % n for n in names)
    return stateful_module(template % {"params": params, "flat": flat}, "decode_stand_in_%d" % len(names))


class Flow(torch.nn.Module):
    def forward(self, tokens: torch.Tensor, token_len: torch.Tensor, prompt_len: torch.Tensor,
                prompt_feat: torch.Tensor, embedding: torch.Tensor, z: torch.Tensor):
        width = z.shape[2]
        count = z.shape[1] * width
        j = torch.arange(count)
        c = torch.div(j, width, rounding_mode="floor")
        t = j % width
        token = tokens[0].to(torch.float64)[torch.div(t, 2, rounding_mode="floor")]
        value = z.reshape(-1).to(torch.float64) + token / 1000.0 + c.to(torch.float64) / 100000.0
        value = torch.where(t < 2 * token_len[0], value, torch.full_like(value, 1e6))
        return {"mel": value.to(torch.float32).reshape(1, z.shape[1], width)}


class Vocoder(torch.nn.Module):
    def forward(self, mel: torch.Tensor, phase_vec: torch.Tensor, noise: torch.Tensor):
        frames = mel.shape[2]
        j = torch.arange(frames * 480)
        m = mel.reshape(-1).to(torch.float64)[torch.div(j, 480, rounding_mode="floor")]
        n = noise.reshape(-1).to(torch.float64)[j]
        p = phase_vec.reshape(-1).to(torch.float64)[1 + j % 8]
        return {"audio": (m + n / 1000.0 + p / 10000.0).to(torch.float32).unsqueeze(0)}


class NeuTtsPrefill(torch.nn.Module):
    def __init__(self, vocab: int, speech_start: int, layers: int, block: int):
        super().__init__()
        self.vocab, self.speech_start, self.layers, self.block = vocab, speech_start, layers, block

    def forward(self, input_ids: torch.Tensor, input_len: torch.Tensor):
        length = float(input_len[0].item())
        logits = torch.zeros(1, self.vocab, dtype=torch.float32)
        logits[0, self.speech_start] = 10.0
        kv_k = torch.zeros(self.layers * self.block, dtype=torch.float32)
        kv_v = torch.zeros(self.layers * self.block, dtype=torch.float32)
        for l in range(self.layers):
            kv_k[l * self.block] = length
            kv_v[(l + 1) * self.block - 1] = float(l + 1)
        return {"logits_last": logits, "kv_k": kv_k, "kv_v": kv_v}


class Codec(torch.nn.Module):
    def forward(self, codes: torch.Tensor):
        n = codes.shape[1]
        j = torch.arange(n * 480)
        return {"audio": (codes[0].to(torch.float64)[torch.div(j, 480, rounding_mode="floor")] / 65536.0)
                .to(torch.float32).unsqueeze(0)}


def write_chatterbox(root, d, prefill, decode, buckets):
    b, length, hidden, vocab, layers = d["batch"], d["length"], d["hidden"], d["vocab"], d["layers"]
    block = numel(d["state"])
    multilingual = b == 2
    outputs = [("logits", "float32", [1, b, vocab])]
    if multilingual:
        outputs.append(("align_attn", "float32", [3, 2, 1024]))
    outputs += [("kv_k", "float16", [layers * block]), ("kv_v", "float16", [layers * block])]
    write_folder(root, prefill, ChatterboxPrefill(vocab, hidden, layers, block, multilingual),
                 [("inputs_embeds", "float32", [b, length, hidden]), ("input_len", "int32", [1])], outputs)
    names = ["kv_k_%d" % l for l in range(layers)] + ["kv_v_%d" % l for l in range(layers)]
    outputs = [("logits", "float32", [1, b, vocab])]
    if multilingual:
        outputs.append(("align_attn", "float32", [3, 1024]))
    write_folder(root, decode, decode_class(CHATTERBOX_DECODE, names)(vocab, layers, multilingual),
                 [("inputs_embeds", "float32", [b, 1, hidden]), ("cur_len", "int32", [1])], outputs)
    add_states(root, decode, [(n, d["state"]) for n in names])
    for flow, vocoder, n, t in buckets:
        write_folder(root, flow, Flow(),
                     [("tokens", "int32", [1, n]), ("token_len", "int32", [1]), ("prompt_len", "int32", [1]),
                      ("prompt_feat", "float32", [1, 2 * n, 80]), ("embedding", "float32", [1, 192]),
                      ("z", "float32", [1, 80, 2 * n])],
                     [("mel", "float32", [1, 80, t])])
        write_folder(root, vocoder, Vocoder(),
                     [("mel", "float32", [1, 80, t]), ("phase_vec", "float32", [1, 9, 1]),
                      ("noise", "float32", [1, 9, t * 480])],
                     [("audio", "float32", [1, t * 480])])


def write_neutts(root):
    d = NEUTTS
    layers, block = d["layers"], numel(d["state"])
    write_folder(root, "LM-Prefill-T768-M2048-fp16", NeuTtsPrefill(d["vocab"], d["speech_start"], layers, block),
                 [("input_ids", "int32", [1, 768]), ("input_len", "int32", [1])],
                 [("logits_last", "float32", [1, d["vocab"]]), ("kv_k", "float32", [layers * block]),
                  ("kv_v", "float32", [layers * block])])
    names = ["kv_k_%d" % l for l in range(layers)] + ["kv_v_%d" % l for l in range(layers)]
    decode = decode_class(NEUTTS_DECODE, names)(d["vocab"], layers, d["speech_start"], d["end_token"],
                                                 d["end_from_step"])
    write_folder(root, "LM-Decode-M2048-fp16-stateful", decode,
                 [("input_ids", "int32", [1, 1]), ("cur_len", "int32", [1])], [("logits", "float32", [1, d["vocab"]])])
    add_states(root, "LM-Decode-M2048-fp16-stateful", [(n, d["state"]) for n in names])
    write_folder(root, "NeuCodec-Decoder-fp16", Codec(), [("codes", "int32", [1, -1])], [("audio", "float32", [1, -1])])


def main():
    out = sys.argv[1]
    write_chatterbox(os.path.join(out, "chatterbox-multilingual"), MULTILINGUAL, "T3-Prefill-T256-M1024-fp16",
                     "T3-Decode-M1024-fp16-stateful", [("Flow-N500-fp16", "HiFT-T1000-fp16", 500, 1000)])
    write_chatterbox(os.path.join(out, "chatterbox-nano"), NANO, "T3Nano-Prefill-T512-M1536-fp16",
                     "T3Nano-Decode-M1536-fp16-stateful",
                     [("FlowMean-N500-fp16", "HiFT-T1000-fp16", 500, 1000),
                      ("FlowMean-N1000-fp16", "HiFT-T2000-fp16", 1000, 2000)])
    write_neutts(os.path.join(out, "neutts-2e"))


if __name__ == "__main__":
    main()
