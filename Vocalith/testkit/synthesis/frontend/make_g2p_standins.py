"""Writes the grapheme-to-phoneme stand-ins as TorchScript into OUTPUT_DIR:

  G2PEncoder.mlmodelc, G2PDecoder.mlmodelc, g2p_vocab.json                    (English)
  MultilingualG2PEncoder.mlmodelc, MultilingualG2PDecoder.mlmodelc             (multilingual)

Usage: make_g2p_standins.py OUTPUT_DIR

The outputs encode the inputs, so that a test can tell what the models were given:
- English: the encoder's "encoder_hidden_states" [1, N, 1] holds the input ids. At decoder step k
  (L = k + 1 rows) the decoder answers the phoneme of input letter k (letter id g gives phoneme id
  g + PHONEME_SHIFT; an unknown letter gives the unknown id back), then the end id 2 once the
  letters are used up. A "position_ids" or "causal_mask" other than the expected one gives MARKER.
- Multilingual: the encoder's "last_hidden_state" [1, n, 1] holds the byte ids. The decoder copies
  the bytes after the "<tag>: " prefix, one per step, then answers the end id 1. An unknown tag, or
  an "encoder_attention_mask" that is not all ones, gives the byte "#" and then the end id.
"""
import json
import os
import sys
from typing import List

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

LETTERS = "abcdefghijklmnopqrstuvwxyz"
FIRST_LETTER_ID = 10
PHONEME_SHIFT = 40
MARKER = 99
VOCAB_SIZE = 100
PHONEMES = ["æ", "b", "k", "d", "ɛ", "f", "ɡ", "h", "ɪ", "ʤ", "k", "l", "m",
            "n", "ɑ", "p", "k", "ɹ", "s", "t", "ʌ", "v", "w", "ks", "j", "z"]
BYTE_VOCAB = 384
TAGS = ["eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz", "cmn"]


class EnglishEncoder(torch.nn.Module):
    def forward(self, input_ids: torch.Tensor):
        return {"encoder_hidden_states": input_ids.to(torch.float32).unsqueeze(2)}


class EnglishDecoder(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.first_letter = FIRST_LETTER_ID
        self.shift = PHONEME_SHIFT
        self.marker = MARKER
        self.vocab_size = VOCAB_SIZE

    def forward(self, decoder_input_ids: torch.Tensor, encoder_hidden_states: torch.Tensor,
                position_ids: torch.Tensor, causal_mask: torch.Tensor):
        rows = decoder_input_ids.shape[1]
        n = encoder_hidden_states.shape[1]
        expected_positions = (torch.arange(rows, dtype=torch.int32) + 2).reshape(1, rows)
        expected_mask = torch.triu(torch.full([rows, rows], -10000.0), diagonal=1).reshape(1, rows, rows)
        k = rows - 1
        if not bool(torch.equal(position_ids.to(torch.int32), expected_positions)) or \
                not bool(torch.equal(causal_mask.to(torch.float32), expected_mask)):
            answer = self.marker
        elif k + 1 < n - 1:
            g = int(encoder_hidden_states[0, k + 1, 0].item())
            answer = g + self.shift if g >= self.first_letter else g
        else:
            answer = 2
        logits = torch.zeros([1, rows, self.vocab_size])
        logits[0, rows - 1, answer] = 1.0
        return {"logits": logits}


class MultilingualEncoder(torch.nn.Module):
    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor):
        return {"last_hidden_state": input_ids.to(torch.float32).unsqueeze(2)}


class MultilingualDecoder(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.tags = [[ord(c) + 3 for c in tag] for tag in TAGS]
        self.vocab_size = BYTE_VOCAB

    def forward(self, decoder_input_ids: torch.Tensor, encoder_hidden_states: torch.Tensor,
                encoder_attention_mask: torch.Tensor):
        rows = decoder_input_ids.shape[1]
        ids: List[int] = encoder_hidden_states[0, :, 0].to(torch.int64).tolist()
        n = len(ids)
        # The prefix is "<" tag ">: " (byte ids: "<" 63, ">" 65, ":" 61, " " 35).
        close = -1
        if n > 0 and ids[0] == 63:
            for i in range(1, n - 2):
                if ids[i] == 65 and ids[i + 1] == 61 and ids[i + 2] == 35:
                    close = i
                    break
        known = False
        if close > 0 and bool(torch.all(encoder_attention_mask == 1).item()):
            tag = ids[1:close]
            for candidate in self.tags:
                if candidate == tag:
                    known = True
        k = rows - 1
        if not known:
            answer = 38 if k == 0 else 1  # "#", then the end
        else:
            start = close + 3
            answer = ids[start + k] if start + k < n else 1
        logits = torch.zeros([1, rows, self.vocab_size])
        logits[0, rows - 1, answer] = 1.0
        return {"logits": logits}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_folder(out, "G2PEncoder", EnglishEncoder(), [("input_ids", "int32", [1, -1])],
                 [("encoder_hidden_states", "float32", [1, -1, 1])])
    write_folder(out, "G2PDecoder", EnglishDecoder(),
                 [("decoder_input_ids", "int32", [1, -1]), ("encoder_hidden_states", "float32", [1, -1, 1]),
                  ("position_ids", "int32", [1, -1]), ("causal_mask", "float32", [1, -1, -1])],
                 [("logits", "float32", [1, -1, VOCAB_SIZE])])
    vocab = {
        "grapheme_to_id": dict({c: FIRST_LETTER_ID + i for i, c in enumerate(LETTERS)}, **{"ch": 77}),
        "id_to_phoneme": dict({str(FIRST_LETTER_ID + i + PHONEME_SHIFT): p for i, p in enumerate(PHONEMES)},
                              **{str(MARKER): "!", "1.5": "x", "a": "x"}),
        "bos_token_id": 1, "eos_token_id": 2, "unk_token_id": 3,
    }
    with open(os.path.join(out, "g2p_vocab.json"), "w", encoding="utf-8") as f:
        json.dump(vocab, f, ensure_ascii=False, indent=1)
    write_folder(out, "MultilingualG2PEncoder", MultilingualEncoder(),
                 [("input_ids", "int32", [1, -1]), ("attention_mask", "int32", [1, -1])],
                 [("last_hidden_state", "float32", [1, -1, 1])])
    write_folder(out, "MultilingualG2PDecoder", MultilingualDecoder(),
                 [("decoder_input_ids", "int32", [1, -1]), ("encoder_hidden_states", "float32", [1, -1, 1]),
                  ("encoder_attention_mask", "int32", [1, -1])],
                 [("logits", "float32", [1, -1, BYTE_VOCAB])])


if __name__ == "__main__":
    main()
