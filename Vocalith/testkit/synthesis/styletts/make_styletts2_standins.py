"""Writes the fourteen StyleTTS2 bundles as TorchScript into OUTPUT_DIR, flat (the fake hub adds the
repository's subfolder): the eight defaults and the BERT and sampler bundles of the 64, 128 and 256
token buckets, with the real feature names and widths.

Usage: make_styletts2_standins.py OUTPUT_DIR

The networks are the scripted twins of StyleTTS2StandIns.h, written once more in torch:
- text encoder, BERT, duration features: every channel carries the token's id;
- duration logits: token k has its first (k mod 3) + 1 of 50 logits at +30, the rest at -30;
- F0, energy and decoder pre: each frame's value twice; harmonic source and waveform: 300
  samples per frame (the waveform x_pre / 256);
- sampler: "noise_init" plus "features"; reference encoder: band i mod 80's mean at position i.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

CT, HIDDEN, D_EN, DURATION, LOGITS = 512, 768, 512, 640, 50


class TextEncoder(torch.nn.Module):
    def forward(self, tokens: torch.Tensor, input_lengths: torch.Tensor, text_mask: torch.Tensor):
        ids = tokens.to(torch.float32)  # [1, N]
        return {"t_en": ids.unsqueeze(1).expand(1, 512, ids.shape[1]).contiguous()}


class Bert(torch.nn.Module):
    def forward(self, tokens: torch.Tensor, attention_mask: torch.Tensor):
        ids = tokens.to(torch.float32)
        length = ids.shape[1]
        return {"bert_dur": ids.unsqueeze(2).expand(1, length, 768).contiguous(),
                "d_en": ids.unsqueeze(1).expand(1, 512, length).contiguous()}


class Sampler(torch.nn.Module):
    def forward(self, noise_init: torch.Tensor, noises_aux: torch.Tensor, embedding: torch.Tensor,
                features: torch.Tensor):
        return {"s_pred": noise_init.reshape(1, 256) + features.reshape(1, 256)}


class RefEncoder(torch.nn.Module):
    def forward(self, mel: torch.Tensor):
        means = mel[0, 0].to(torch.float64).mean(dim=1)  # [80]
        index = torch.arange(256) % 80
        return {"ref_s": means[index].to(torch.float32).unsqueeze(0)}


class DurationPredictor(torch.nn.Module):
    def forward(self, d_en: torch.Tensor, s: torch.Tensor, text_mask: torch.Tensor):
        ids = d_en[0, 0]  # [N]
        n = ids.shape[0]
        d = ids.unsqueeze(1).expand(n, 640).unsqueeze(0).contiguous()
        frames = torch.arange(n) % 3 + 1
        classes = torch.arange(50)
        logits = torch.where(classes.unsqueeze(0) < frames.unsqueeze(1), torch.tensor(30.0), torch.tensor(-30.0))
        return {"d": d, "duration_logits": logits.to(torch.float32).unsqueeze(0)}


class F0nHarSource(torch.nn.Module):
    def forward(self, en: torch.Tensor, s: torch.Tensor):
        row = en[0, 0]  # [F]
        twice = row.repeat_interleave(2).unsqueeze(0)
        return {"F0_pred": twice.clone(), "N_pred": twice.clone(),
                "har_source": row.repeat_interleave(300).reshape(1, 1, -1)}


class DecoderPre(torch.nn.Module):
    def forward(self, asr: torch.Tensor, f0_pred: torch.Tensor, n_pred: torch.Tensor, ref: torch.Tensor):
        return {"x_pre": asr.repeat_interleave(2, dim=2)}


class DecoderUpsample(torch.nn.Module):
    def forward(self, x_pre: torch.Tensor, ref: torch.Tensor, har_source: torch.Tensor):
        frames = x_pre.shape[2] // 2
        row = x_pre[0, 0, 0:2 * frames:2] / 256.0
        return {"waveform": row.repeat_interleave(300).unsqueeze(0)}


def main():
    out = sys.argv[1]
    f32, i32 = "float32", "int32"
    write_folder(out, "text_encoder_fp16", TextEncoder(),
                 [("tokens", i32, [1, -1]), ("input_lengths", i32, [1]), ("text_mask", f32, [1, -1])],
                 [("t_en", f32, [1, CT, -1])])
    for suffix, length in (("", 57), ("_t64", 64), ("_t128", 128), ("_t256", 256)):
        write_folder(out, "bert_fp16" + suffix, Bert(),
                     [("tokens", i32, [1, length]), ("attention_mask", i32, [1, length])],
                     [("bert_dur", f32, [1, length, HIDDEN]), ("d_en", f32, [1, D_EN, -1])])
        write_folder(out, "fused_diffusion_sampler_fp16" + suffix, Sampler(),
                     [("noise_init", f32, [1, 1, 256]), ("noises_aux", f32, [4, 1, 1, 256]),
                      ("embedding", f32, [1, length, HIDDEN]), ("features", f32, [1, 256])],
                     [("s_pred", f32, [1, 256])])
    write_folder(out, "ref_encoder_fp16", RefEncoder(), [("mel", f32, [1, 1, 80, -1])], [("ref_s", f32, [1, -1])])
    write_folder(out, "duration_predictor_fp16", DurationPredictor(),
                 [("d_en", f32, [1, D_EN, -1]), ("s", f32, [1, 128]), ("text_mask", f32, [1, -1])],
                 [("d", f32, [1, -1, DURATION]), ("duration_logits", f32, [1, -1, LOGITS])])
    write_folder(out, "fused_f0n_har_source", F0nHarSource(), [("en", f32, [1, DURATION, -1]), ("s", f32, [1, 128])],
                 [("F0_pred", f32, [1, -1]), ("N_pred", f32, [1, -1]), ("har_source", f32, [1, 1, -1])])
    write_folder(out, "decoder_pre_fp16", DecoderPre(),
                 [("asr", f32, [1, CT, -1]), ("f0_pred", f32, [1, -1]), ("n_pred", f32, [1, -1]), ("ref", f32, [1, 128])],
                 [("x_pre", f32, [1, 512, -1])])
    write_folder(out, "decoder_upsample_fp16", DecoderUpsample(),
                 [("x_pre", f32, [1, 512, -1]), ("ref", f32, [1, 128]), ("har_source", f32, [1, 1, -1])],
                 [("waveform", f32, [1, -1])])


if __name__ == "__main__":
    main()
