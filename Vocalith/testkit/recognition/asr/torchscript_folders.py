"""Compiled model folders of TorchScript stand-ins, shared by the scripts that write stand-in model
sets: X.mlmodelc with coremldata.bin, model.json (the model layer's manifest) and model.pt."""
import json
import os

import torch


def write_folder(root, name, module, inputs, outputs):
    """Scripts `module` into root/name.mlmodelc; inputs and outputs are (name, type, shape)."""
    folder = os.path.join(root, name + ".mlmodelc")
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(module), os.path.join(folder, "model.pt"))
    manifest = {"formatVersion": 1, "backend": "torchscript", "file": "model.pt",
                "inputs": [{"name": n, "dataType": t, "shape": s} for n, t, s in inputs],
                "outputs": [{"name": n, "dataType": t, "shape": s} for n, t, s in outputs]}
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")
