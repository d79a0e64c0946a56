"""Writes the Paraformer, SenseVoice and Canary (int4) model sets as TorchScript stand-ins, each
a repository folder (paraformer/, sensevoice/, canary/) of compiled folders (coremldata.bin,
model.json, model.pt) and vocab.json.

Usage: make_recognizer_standins.py OUTPUT_DIR

The models compute what the scripted stand-ins of RecognizerStandIns.h compute: feature frame t
carries the waveform's sample 160 t (on the 16-bit scale) x 1000 / 32768, so a block of samples
holding k / 1000 speaks token k; the Paraformer encoder writes (token, 1) rows, the weight
predictor 0.25 per token frame, the decoder reads each embedding's ratio back as its token; the
SenseVoice encoder answers the tag ids 50 to 53 at the query positions, then each frame's token.
Canary keeps one value per 1,280 samples (the block's middle sample x 1000); its encoder frames
carry those values and their index, its decoder puts at every position the token the frames spell
after the ones generated so far (the ten-id prompt not counted), then the end id 3, and its
projection answers that token.
"""
import json
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../asr"))
from torchscript_folders import write_folder  # noqa: E402

VOCABULARY = 64  # the networks below spell it out: TorchScript reads no globals


class Features(torch.nn.Module):
    def forward(self, waveform: torch.Tensor):
        frames = waveform.shape[1] // 160
        features = torch.zeros(1, frames, 560)
        features[0, :, 0] = waveform[0, 0:frames * 160:160] / 32768.0 * 1000.0
        return features


class ParaformerEncoder(torch.nn.Module):
    def forward(self, speech: torch.Tensor, speech_lengths: torch.Tensor):
        tokens = torch.round(speech[0, :, 0])
        spoken = (tokens > 0).float()
        enc_out = torch.zeros(1, speech.shape[1], 512)
        enc_out[0, :, 0] = tokens * spoken
        enc_out[0, :, 1] = spoken
        return enc_out


class CifAlphas(torch.nn.Module):
    def forward(self, enc_out: torch.Tensor):
        return (enc_out[:, :, 1] > 0.5).float() * 0.25


class ParaformerDecoder(torch.nn.Module):
    def forward(self, enc: torch.Tensor, elen: torch.Tensor, ac: torch.Tensor, tn: torch.Tensor):
        weight = ac[0, :, 1]
        tokens = torch.where(weight > 0, torch.round(ac[0, :, 0] / torch.clamp(weight, min=1e-6)),
                             torch.zeros_like(weight)).long().clamp(0, 63)
        return torch.nn.functional.one_hot(tokens, 64).float().unsqueeze(0)


class SenseVoiceEncoder(torch.nn.Module):
    def forward(self, speech: torch.Tensor, speech_lengths: torch.Tensor, language: torch.Tensor,
                textnorm: torch.Tensor):
        frames = int(speech_lengths[0])
        tokens = torch.round(speech[0, 0:frames, 0]).long().clamp(0, 63)
        ids = torch.cat([torch.tensor([50, 51, 52, 53], dtype=torch.long), tokens])
        return torch.nn.functional.one_hot(ids, 64).half().unsqueeze(0)


class CanaryPreprocessor(torch.nn.Module):
    def forward(self, audio_signal: torch.Tensor, audio_length: torch.Tensor):
        processed = torch.zeros(1, 128, 188)
        values = audio_signal[0, 640:240000:1280]  # 187 whole blocks in a window
        processed[0, 0, 0:values.shape[0]] = values * 1000.0
        length = torch.div(audio_length + 1279, 1280, rounding_mode="floor").to(torch.int32)
        return processed, length


class CanaryEncoder(torch.nn.Module):
    def forward(self, features: torch.Tensor, features_length: torch.Tensor):
        encoder = torch.zeros(1, 1024, 188)
        encoder[0, 0, :] = features[0, 0, :]
        encoder[0, 1, :] = torch.arange(188).float()
        return encoder, features_length


class CanaryDecoder(torch.nn.Module):
    def forward(self, input_ids: torch.Tensor, decoder_mask: torch.Tensor, encoder_embeddings: torch.Tensor,
                encoder_mask: torch.Tensor):
        length = input_ids.shape[1]
        generated = int((decoder_mask[0] > 0.5).sum()) - 10
        wanted = generated
        previous = 0
        following = 3
        for t in range(188):
            if float(encoder_mask[0, t]) < 0.5:
                break
            token = int(torch.round(encoder_embeddings[0, t, 0]))
            if token > 0 and token != previous:
                if wanted == 0:
                    following = token
                    break
                wanted -= 1
            previous = token
        states = torch.zeros(1, length, 1024)
        states[0, :, 0] = torch.arange(length).float() + 1.0
        states[0, :, 1] = input_ids[0].float()
        states[0, :, 2] = float(following)
        return states


class CanaryProjection(torch.nn.Module):
    def forward(self, hidden: torch.Tensor):
        token = torch.round(hidden[0, 2]).long().clamp(0, 63)
        return torch.nn.functional.one_hot(token, 64).float().unsqueeze(0)


def vocabulary(overrides):
    pieces = {str(k): ("<blank>" if k == 0 else "<s>" if k == 1 else "</s>" if k == 2 else "\u2581w" + str(k))
              for k in range(VOCABULARY)}
    pieces.update({str(k): v for k, v in overrides.items()})
    return pieces


def main():
    out = sys.argv[1]
    paraformer = os.path.join(out, "paraformer")
    os.makedirs(paraformer, exist_ok=True)
    write_folder(paraformer, "ParaformerPreprocessor", Features(), [("waveform", "float32", [1, -1])],
                 [("features", "float32", [1, -1, 560])])
    write_folder(paraformer, "ParaformerEncoder", ParaformerEncoder(),
                 [("speech", "float32", [1, -1, 560]), ("speech_lengths", "int32", [1])],
                 [("enc_out", "float32", [1, -1, 512])])
    write_folder(paraformer, "ParaformerCifAlphas", CifAlphas(), [("enc_out", "float32", [1, -1, 512])],
                 [("alphas", "float32", [1, -1])])
    write_folder(paraformer, "ParaformerDecoder", ParaformerDecoder(),
                 [("enc", "float32", [1, 512, 512]), ("elen", "int32", [1]), ("ac", "float32", [1, 128, 512]),
                  ("tn", "int32", [1])],
                 [("logits", "float32", [1, 128, VOCABULARY])])
    with open(os.path.join(paraformer, "vocab.json"), "w", encoding="utf-8") as f:
        json.dump(vocabulary({7: "\u4e2d", 8: "\u6587"}), f, ensure_ascii=False)

    sensevoice = os.path.join(out, "sensevoice")
    os.makedirs(sensevoice, exist_ok=True)
    write_folder(sensevoice, "SenseVoicePreprocessor", Features(), [("waveform", "float32", [1, -1])],
                 [("features", "float32", [1, -1, 560])])
    write_folder(sensevoice, "SenseVoiceSmall_int8", SenseVoiceEncoder(),
                 [("speech", "float32", [1, -1, 560]), ("speech_lengths", "int32", [1]), ("language", "int32", [1]),
                  ("textnorm", "int32", [1])],
                 [("ctc_logits", "float16", [1, -1, VOCABULARY])])
    with open(os.path.join(sensevoice, "vocab.json"), "w", encoding="utf-8") as f:
        json.dump(vocabulary({50: "<|zh|>", 51: "<|NEUTRAL|>", 52: "<|Speech|>", 53: "<|woitn|>"}), f,
                  ensure_ascii=False)

    canary = os.path.join(out, "canary")
    os.makedirs(canary, exist_ok=True)
    write_folder(canary, "Preprocessor", CanaryPreprocessor(),
                 [("audio_signal", "float32", [1, 240000]), ("audio_length", "int32", [1])],
                 [("processed", "float32", [1, 128, 188]), ("processed_length", "int32", [1])])
    write_folder(canary, "EncoderInt4", CanaryEncoder(),
                 [("features", "float32", [1, 128, 188]), ("features_length", "int32", [1])],
                 [("encoder", "float32", [1, 1024, 188]), ("encoder_length", "int32", [1])])
    write_folder(canary, "DecoderInt4", CanaryDecoder(),
                 [("input_ids", "int32", [1, 128]), ("decoder_mask", "float32", [1, 128]),
                  ("encoder_embeddings", "float32", [1, 188, 1024]), ("encoder_mask", "float32", [1, 188])],
                 [("decoder", "float32", [1, 128, 1024])])
    write_folder(canary, "Projection", CanaryProjection(), [("hidden", "float32", [1, 1024])],
                 [("logits", "float32", [1, VOCABULARY])])
    with open(os.path.join(canary, "vocab.json"), "w", encoding="utf-8") as f:
        json.dump(vocabulary({4: "<|en|>"}), f, ensure_ascii=False)


if __name__ == "__main__":
    main()
