"""Writes the sixteen Supertonic-3 bundles as TorchScript into OUTPUT_DIR, laid out as in the
repository (the variant estimators in "VectorEstimatorVariants/"), with the real feature names and
shapes: T 128, text embedding 256 rows, C 144 latent channels, K 3072 samples a latent frame.

Usage: make_supertonic3_standins.py OUTPUT_DIR

The networks are the scripted twins of Supertonic3StandIns.h, written once more in torch:
- duration predictor: 0.1 s per text position in the mask;
- text encoder: every row carries the position's id;
- vector estimator (every variant and bucket the same graph): (noisy latent + 1) x latent mask;
- vocoder: each latent frame's first channel over its 3,072 samples.
The data files ("tts.json", "unicode_indexer.json", the voice styles) come from the C++ test kit.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

T, EMB, C, K = 128, 256, 144, 3072


class TextEncoder(torch.nn.Module):
    def forward(self, text_ids: torch.Tensor, text_mask: torch.Tensor, style_ttl: torch.Tensor):
        ids = text_ids.to(torch.float32)  # [1, T]
        return {"text_emb": ids.unsqueeze(1).expand(1, 256, ids.shape[1]).contiguous()}


class DurationPredictor(torch.nn.Module):
    def forward(self, text_ids: torch.Tensor, text_mask: torch.Tensor, style_dp: torch.Tensor):
        return {"duration": (text_mask.sum() * 0.1).reshape(1)}


class VectorEstimator(torch.nn.Module):
    def forward(self, noisy_latent: torch.Tensor, text_emb: torch.Tensor, style_ttl: torch.Tensor,
                latent_mask: torch.Tensor, text_mask: torch.Tensor, current_step: torch.Tensor,
                total_step: torch.Tensor):
        return {"denoised_latent": (noisy_latent + 1.0) * latent_mask}


class Vocoder(torch.nn.Module):
    def forward(self, latent: torch.Tensor):
        return {"wav": latent[0, 0].repeat_interleave(3072).unsqueeze(0)}


def main():
    out = sys.argv[1]
    f32, i32 = "float32", "int32"
    text = [("text_ids", i32, [1, T]), ("text_mask", f32, [1, 1, T])]
    ttl = ("style_ttl", f32, [1, 50, 256])
    write_folder(out, "TextEncoder", TextEncoder(), text + [ttl], [("text_emb", f32, [1, EMB, T])])
    write_folder(out, "DurationPredictor", DurationPredictor(), text + [("style_dp", f32, [1, 8, 16])],
                 [("duration", f32, [1])])
    write_folder(out, "Vocoder", Vocoder(), [("latent", f32, [1, C, -1])], [("wav", f32, [1, -1])])

    def estimator(name, frames):
        write_folder(out, name, VectorEstimator(),
                     [("noisy_latent", f32, [1, C, frames]), ("text_emb", f32, [1, EMB, T]), ttl,
                      ("latent_mask", f32, [1, 1, frames]), ("text_mask", f32, [1, 1, T]),
                      ("current_step", f32, [1]), ("total_step", f32, [1])],
                     [("denoised_latent", f32, [1, C, frames])])

    estimator("VectorEstimator", -1)
    for q in ("int8", "int6", "int4"):
        estimator("VectorEstimatorVariants/VectorEstimator_" + q, -1)
        for bucket in (128, 256, 512):
            estimator("VectorEstimatorVariants/VectorEstimator_L%d_%s" % (bucket, q), bucket)


if __name__ == "__main__":
    main()
