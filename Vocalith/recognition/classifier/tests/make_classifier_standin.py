"""Writes the option-scoring stand-in as TorchScript: OUTPUT_DIR/cua_s1_forms_fp16_options32.mlmodelc.

Usage: make_classifier_standin.py OUTPUT_DIR

It computes what the scripted stand-in of ClassifierStandIns.h computes, from the byte tokens: an
option scores 2 when its bytes occur in the context and 0 otherwise (unused slots -1), with softmax
probabilities over the live slots and zeros elsewhere.
"""
import os
import sys

import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testkit/recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402


class OptionScorer(torch.nn.Module):
    def forward(self, context_ids: torch.Tensor, option_ids: torch.Tensor, option_mask: torch.Tensor):
        context = context_ids[0]
        length = int((context != 0).sum().item())
        logits = torch.full([1, 32], -1.0)
        for i in range(32):
            if int(option_mask[0, i].item()) == 0:
                continue
            option = option_ids[0, i]
            n = int((option != 0).sum().item())
            found = False
            for start in range(0, length - n + 1):
                if bool(torch.equal(context[start:start + n], option[:n])):
                    found = True
                    break
            logits[0, i] = 2.0 if found else 0.0
        live = option_mask[0] != 0
        weights = torch.where(live, torch.exp(logits[0]), torch.zeros(32))
        probabilities = (weights / weights.sum()).reshape(1, 32)
        return {"logits": logits, "probabilities": probabilities, "hidden": torch.zeros(1, 4)}


def main():
    write_folder(sys.argv[1], "cua_s1_forms_fp16_options32", OptionScorer(),
                 [("context_ids", "int32", [1, 224]), ("option_ids", "int32", [1, 32, 96]),
                  ("option_mask", "int32", [1, 32])],
                 [("logits", "float32", [1, 32]), ("probabilities", "float32", [1, 32]), ("hidden", "float32", [1, 4])])


if __name__ == "__main__":
    main()
