"""Writes Kokoro's stage models as TorchScript stand-ins, the twins of KokoroStageStandIns.cpp:
the same feature names, element types and shapes, and the same values carried to the audio
(sample 600 f + k: token id, styleS[0], timbre twice, F0; on the fast path then the 22 rows of
"har" at column 120 f).

Usage: make_kokoro_standins.py OUTPUT_DIR
  OUTPUT_DIR/legacy/          the seven compiled stage folders (the stores' bundle names)
  OUTPUT_DIR/v3/en/{base,fast,decoder}/   the v3 set as packages, as the asset fetch leaves it
                                          (native-source.json is written by the tests)
"""
import os
import shutil
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402


class Albert(torch.nn.Module):
    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor):
        n = input_ids.shape[1]
        bert = torch.zeros(1, n, 768)
        bert[0, :, 0] = (input_ids[0] * attention_mask[0]).to(torch.float32)
        return bert


class PostAlbert(torch.nn.Module):
    def forward(self, bert_dur: torch.Tensor, input_ids: torch.Tensor, style_s: torch.Tensor, speed: torch.Tensor,
                attention_mask: torch.Tensor):
        n = bert_dur.shape[1]
        duration = (1 + torch.remainder(input_ids, 3)).to(torch.float32)
        d = torch.zeros(1, n, 640)
        d[0, :, 0] = bert_dur[0, :, 0]
        d[0, :, 1] = style_s[0, 0]
        t_en = torch.zeros(1, 512, n)
        t_en[0, 0, :] = bert_dur[0, :, 0]
        return duration, d, t_en


class Alignment(torch.nn.Module):
    def forward(self, pred_dur: torch.Tensor, d: torch.Tensor, t_en: torch.Tensor):
        index = torch.repeat_interleave(torch.arange(pred_dur.shape[1]), pred_dur[0].to(torch.int64))
        frames = index.shape[0]
        en = torch.zeros(1, 640, frames)
        en[0, 0, :] = d[0, index, 0]
        en[0, 1, :] = d[0, index, 1]
        asr = torch.zeros(1, 512, frames)
        asr[0, 0, :] = t_en[0, 0, index]
        return en, asr


class Prosody(torch.nn.Module):
    def forward(self, en: torch.Tensor, style_s: torch.Tensor):
        frames = en.shape[2]
        f0 = torch.zeros(1, 2 * frames)
        f0[0, 0::2] = en[0, 0]
        f0[0, 1::2] = en[0, 0]
        n = torch.zeros(1, 2 * frames)
        n[0, 0::2] = en[0, 1]
        n[0, 1::2] = style_s[0, 0]
        return f0, n


class Noise(torch.nn.Module):
    def forward(self, F0_curve: torch.Tensor, style_timbre: torch.Tensor):
        s0 = F0_curve.reshape(1, 1, -1).clone()
        s1 = torch.zeros_like(s0) + style_timbre[0, 0]
        return s0, s1


class Vocoder(torch.nn.Module):
    def forward(self, asr: torch.Tensor, F0_curve: torch.Tensor, N_pred: torch.Tensor, x_source_0: torch.Tensor,
                x_source_1: torch.Tensor, style_timbre: torch.Tensor):
        frames = asr.shape[2]
        x = torch.zeros(1, 22, 120 * frames + 1)
        x[0, 0, 0:120 * frames:120] = asr[0, 0]
        x[0, 1, 0:120 * frames:120] = N_pred[0, 0::2]
        x[0, 2, 0:120 * frames:120] = x_source_1[0, 0, 0::2]
        x[0, 3, 0:120 * frames:120] = style_timbre[0, 0]
        x[0, 4, 0:120 * frames:120] = F0_curve[0, 0::2]
        return x


class Tail(torch.nn.Module):
    def forward(self, x_pre: torch.Tensor):
        frames = (x_pre.shape[2] - 1) // 120
        audio = torch.zeros(frames, 600)
        audio[:, 0:5] = x_pre[0, 0:5, 0:120 * frames:120].transpose(0, 1)
        return audio.reshape(1, -1)


class DecoderPre(torch.nn.Module):
    def forward(self, asr: torch.Tensor, F0_curve: torch.Tensor, N_pred: torch.Tensor, style_timbre: torch.Tensor,
                mask: torch.Tensor):
        d = asr.shape[2]
        features = torch.zeros(1, 8, 2 * d)
        features[0, 0, 0::2] = asr[0, 0] * mask[0, 0]
        features[0, 1, 0::2] = N_pred[0, 0::2]
        features[0, 2, 0::2] = style_timbre[0, 0]
        features[0, 3, 0::2] = F0_curve[0, 0::2]
        features[0, 4, 0::2] = mask[0, 0]
        return features


class SourceGenerator(torch.nn.Module):
    def forward(self, features: torch.Tensor, har: torch.Tensor, style_timbre: torch.Tensor):
        frames = features.shape[2] // 2
        audio = torch.zeros(frames, 600)
        audio[:, 0] = features[0, 0, 0::2]
        audio[:, 1] = features[0, 1, 0::2]
        audio[:, 2] = style_timbre[0, 0]
        audio[:, 3] = style_timbre[0, 0]
        audio[:, 4] = features[0, 3, 0::2]
        audio[:, 5:27] = har[0, :, 0:120 * frames:120].transpose(0, 1)
        return audio.reshape(1, -1)


BASE = [
    ("KokoroAlbert", Albert(), [("input_ids", "int32", [1, -1]), ("attention_mask", "int32", [1, -1])],
     [("bert_dur", "float32", [1, -1, 768])]),
    ("KokoroPostAlbert", PostAlbert(),
     [("bert_dur", "float16", [1, -1, 768]), ("input_ids", "int32", [1, -1]), ("style_s", "float16", [1, 128]),
      ("speed", "float16", [1]), ("attention_mask", "int32", [1, -1])],
     [("duration", "float32", [1, -1]), ("d", "float32", [1, -1, 640]), ("t_en", "float32", [1, 512, -1])]),
    ("KokoroAlignment", Alignment(),
     [("pred_dur", "int32", [1, -1]), ("d", "float16", [1, -1, 640]), ("t_en", "float16", [1, 512, -1])],
     [("en", "float32", [1, 640, -1]), ("asr", "float32", [1, 512, -1])]),
    ("KokoroProsody_v2", Prosody(), [("en", "float16", [1, 640, -1]), ("style_s", "float16", [1, 128])],
     [("F0", "float32", [1, -1]), ("N", "float32", [1, -1])]),
    ("KokoroNoise_v2", Noise(), [("F0_curve", "float32", [1, -1]), ("style_timbre", "float32", [1, 128])],
     [("x_source_0", "float32", [1, 1, -1]), ("x_source_1", "float32", [1, 1, -1])]),
    ("KokoroVocoder", Vocoder(),
     [("asr", "float16", [1, 512, -1]), ("F0_curve", "float16", [1, -1]), ("N_pred", "float16", [1, -1]),
      ("x_source_0", "float16", [1, 1, -1]), ("x_source_1", "float16", [1, 1, -1]),
      ("style_timbre", "float16", [1, 128])],
     [("x_pre", "float32", [1, 22, -1])]),
    ("KokoroTail_v2", Tail(), [("x_pre", "float32", [1, 22, -1])], [("audio", "float32", [1, -1])]),
]


def as_package(root, name):
    """A package is the compiled folder without coremldata.bin."""
    compiled = os.path.join(root, name + ".mlmodelc")
    os.remove(os.path.join(compiled, "coremldata.bin"))
    os.rename(compiled, os.path.join(root, name + ".mlpackage"))


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    legacy = os.path.join(out, "legacy")
    base, fast, decoder = (os.path.join(out, "v3", "en", f) for f in ("base", "fast", "decoder"))
    for folder in (legacy, base, fast, decoder):
        os.makedirs(folder)
    for name, module, inputs, outputs in BASE:
        write_folder(legacy, name, module, inputs, outputs)
        write_folder(base, name, module, inputs, outputs)
        as_package(base, name)
    for b in (32, 64):
        name = "KokoroAlbert_%d" % b
        write_folder(fast, name, Albert(), [("input_ids", "int32", [1, b]), ("attention_mask", "int32", [1, b])],
                     [("bert_dur", "float32", [1, b, 768])])
        as_package(fast, name)
    for d in (120, 200):
        name = "KokoroDecoderPre_%d" % d
        write_folder(decoder, name, DecoderPre(),
                     [("asr", "float16", [1, 512, d]), ("F0_curve", "float16", [1, 2 * d]),
                      ("N_pred", "float16", [1, 2 * d]), ("style_timbre", "float16", [1, 128]),
                      ("mask", "float16", [1, 1, d])],
                     [("features", "float16", [1, 8, 2 * d])])
        as_package(decoder, name)
    write_folder(fast, "KokoroSourceGenerator", SourceGenerator(),
                 [("features", "float16", [1, 8, -1]), ("har", "float32", [1, 22, -1]),
                  ("style_timbre", "float16", [1, 128])],
                 [("audio", "float32", [1, -1])])
    as_package(fast, "KokoroSourceGenerator")


if __name__ == "__main__":
    main()
