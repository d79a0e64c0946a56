"""Writes the Mandarin polyphone stand-in into OUTPUT_DIR as the hub's "ANE-zh/g2pw" folder:

  ANE-zh/g2pw/g2pw.mlmodelc       TorchScript: "logits" [1, L], all 0 but label (token id at
                                  "target_position") modulo L, which is 1
  ANE-zh/g2pw/vocab.txt           the special tokens and a few characters
  ANE-zh/g2pw/POLYPHONIC_CHARS.txt  readings of some of them; L distinct labels

Usage: make_g2pw_standins.py OUTPUT_DIR
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

VOCAB = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "行", "长", "中", "了", "的", "为", "好", "还", "我", "们", "很",
         "银", "大", "地", "得", "着"]
READINGS = [("行", "ㄒㄧㄥˊ"), ("行", "ㄏㄤˊ"), ("长", "ㄔㄤˊ"), ("长", "ㄓㄤˇ"), ("中", "ㄓㄨㄥ"),
            ("中", "ㄓㄨㄥˋ"), ("了", "ㄌㄜ˙"), ("了", "ㄌㄧㄠˇ"), ("的", "ㄉㄜ˙"), ("的", "ㄉㄧˊ"),
            ("的", "ㄉㄧˋ"), ("为", "ㄨㄟˊ"), ("为", "ㄨㄟˋ"), ("好", "ㄏㄠˇ"), ("好", "ㄏㄠˋ"),
            ("还", "ㄏㄞˊ"), ("还", "ㄏㄨㄢˊ"), ("大", "ㄉㄚˋ"), ("得", "ㄉㄜˊ"), ("得", "ㄉㄜ˙"),
            ("得", "ㄉㄟˇ"), ("着", "ㄓㄜ˙"), ("着", "ㄓㄠˊ"), ("着", "ㄓㄨㄛˊ")]


class G2pwStandIn(torch.nn.Module):
    def __init__(self, labels: int):
        super().__init__()
        self.labels = labels

    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor, token_type_ids: torch.Tensor,
                target_position: torch.Tensor):
        position = int(target_position[0].item())
        token = int(input_ids[0, position].item())
        logits = torch.zeros([1, self.labels])
        logits[0, token % self.labels] = 1.0
        return {"logits": logits}


def main():
    folder = os.path.join(sys.argv[1], "ANE-zh", "g2pw")
    os.makedirs(folder, exist_ok=True)
    labels = len(set(reading for _, reading in READINGS))
    write_folder(folder, "g2pw", G2pwStandIn(labels),
                 [("input_ids", "int32", [1, -1]), ("attention_mask", "int32", [1, -1]),
                  ("token_type_ids", "int32", [1, -1]), ("target_position", "int32", [1])],
                 [("logits", "float32", [1, labels])])
    with open(os.path.join(folder, "vocab.txt"), "w", encoding="utf-8") as f:
        f.write("".join(token + "\n" for token in VOCAB))
    with open(os.path.join(folder, "POLYPHONIC_CHARS.txt"), "w", encoding="utf-8") as f:
        f.write("# character, reading\n")
        f.write("".join("%s\t%s\n" % pair for pair in READINGS))


if __name__ == "__main__":
    main()
