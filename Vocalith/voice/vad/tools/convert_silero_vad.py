"""Rebuilds the Silero voice activity network of an ONNX file in torch and writes it as the
detector's model folder.

Usage: convert_silero_vad.py MODEL.onnx OUTPUT_FOLDER

The ONNX graph runs one 576-sample window (64 samples of context + 512 new ones) at 16 kHz with a
state [2, 1, 128] (hidden, cell). Only its constants are read: the STFT basis, the four encoder
convolutions, the LSTM cell and the decoder's 1x1 convolution of the 16 kHz branch; the network
around them is written here:

  window -> reflect pad 64 on the right -> conv with the STFT basis (stride 128) -> magnitude
         -> 4 x (conv k3 + ReLU; strides 1, 2, 2, 1) -> LSTM cell -> ReLU -> conv 1x1 -> sigmoid

The detector's model takes one 4096-sample chunk with the 64 samples before it ("audio_input"
[1, 4160]) and the state as "hidden_state" and "cell_state" [1, 128]. It runs eight steps of
512 samples, each with the 64 samples before it as context, carrying the state from step to step.
The chunk's probability "vad_output" [1, 1] is the largest of the eight step probabilities, so
that speech anywhere in the chunk counts; "step_probabilities" [1, 8] keeps all eight. The state
after the eighth step is "new_hidden_state" and "new_cell_state".
"""
import json
import os
import sys

import numpy as np
import onnx
import torch
from onnx import numpy_helper

STEPS = 8
STEP = 512
CONTEXT = 64
STATE = 128


def branch_constants(model):
    """The constants of the 16 kHz branch, by their names without the inliner's prefix."""
    top = [n for n in model.graph.node if n.op_type == "If"]
    if len(top) != 1:
        raise SystemExit("unexpected graph: %d top-level If nodes" % len(top))
    # The condition is sr == 16000: its then-branch is the 16 kHz network.
    branch = next(a.g for a in top[0].attribute if a.name == "then_branch")
    constants = {}
    for node in branch.node:
        if node.op_type != "Constant":
            continue
        value = next(a for a in node.attribute if a.name == "value")
        name = node.output[0].rsplit("__", 1)[-1]
        constants[name] = numpy_helper.to_array(value.t)
    return constants


def expect(constants, name, shape):
    value = constants.get(name)
    if value is None:
        raise SystemExit("the graph has no constant %r" % name)
    if tuple(value.shape) != shape:
        raise SystemExit("constant %r has shape %s, expected %s" % (name, value.shape, shape))
    return torch.from_numpy(np.array(value, dtype=np.float32))


class SileroVad(torch.nn.Module):
    def __init__(self, c):
        super().__init__()
        basis = expect(c, "stft.forward_basis_buffer", (258, 1, 256))
        self.register_buffer("basis", basis)
        self.hop = int(c["self.stft.hop_length"])
        if self.hop != 128:
            raise SystemExit("unexpected STFT hop %d" % self.hop)
        self.bins = basis.shape[0] // 2
        self.steps, self.step, self.context, self.state = STEPS, STEP, CONTEXT, STATE
        self.convs = torch.nn.ModuleList()
        shapes = [(128, 129), (64, 128), (64, 64), (128, 64)]
        self.strides = [1, 2, 2, 1]
        for i, ((out_ch, in_ch), stride) in enumerate(zip(shapes, self.strides)):
            conv = torch.nn.Conv1d(in_ch, out_ch, 3, stride=stride, padding=1)
            conv.weight.data = expect(c, "encoder.%d.reparam_conv.weight" % i, (out_ch, in_ch, 3))
            conv.bias.data = expect(c, "encoder.%d.reparam_conv.bias" % i, (out_ch,))
            self.convs.append(conv)
        # ONNX's LSTM wants gates i, o, f, c; the graph reorders torch's i, f, g, o weights at run
        # time, so the stored constants are already in torch's order.
        self.cell = torch.nn.LSTMCell(STATE, STATE)
        self.cell.weight_ih.data = expect(c, "decoder.rnn.weight_ih", (4 * STATE, STATE))
        self.cell.weight_hh.data = expect(c, "decoder.rnn.weight_hh", (4 * STATE, STATE))
        self.cell.bias_ih.data = expect(c, "decoder.rnn.bias_ih", (4 * STATE,))
        self.cell.bias_hh.data = expect(c, "decoder.rnn.bias_hh", (4 * STATE,))
        self.out = torch.nn.Conv1d(STATE, 1, 1)
        self.out.weight.data = expect(c, "decoder.decoder.2.weight", (1, STATE, 1))
        self.out.bias.data = expect(c, "decoder.decoder.2.bias", (1,))

    def features(self, windows: torch.Tensor) -> torch.Tensor:
        """[N, 576] windows -> [N, 128] encoder outputs, all windows at once."""
        x = torch.nn.functional.pad(windows.unsqueeze(1), (0, self.context), mode="reflect")
        spec = torch.nn.functional.conv1d(x, self.basis, stride=self.hop)
        real = spec[:, : self.bins]
        imag = spec[:, self.bins :]
        x = torch.sqrt(real * real + imag * imag)
        for conv in self.convs:
            x = torch.relu(conv(x))
        return x.squeeze(-1)

    def forward(self, audio_input: torch.Tensor, hidden_state: torch.Tensor, cell_state: torch.Tensor):
        audio = audio_input.reshape(-1)
        n = self.context + self.step
        windows = torch.stack([audio[k * self.step : k * self.step + n] for k in range(self.steps)])
        feats = self.features(windows)
        h = hidden_state.reshape(1, self.state)
        c = cell_state.reshape(1, self.state)
        hs = []
        for k in range(self.steps):
            h, c = self.cell(feats[k : k + 1], (h, c))
            hs.append(h)
        hidden = torch.cat(hs, 0)
        probs = torch.sigmoid(self.out(torch.relu(hidden).unsqueeze(-1))).reshape(1, self.steps)
        return probs.max(dim=1, keepdim=True)[0], h, c, probs


def feature(name, shape):
    return {"name": name, "dataType": "float32", "shape": shape}


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, folder = sys.argv[1], sys.argv[2]
    torch.set_num_threads(1)
    module = SileroVad(branch_constants(onnx.load(source))).eval()
    for parameter in module.parameters():
        parameter.requires_grad_(False)
    os.makedirs(folder, exist_ok=True)
    torch.jit.save(torch.jit.script(module), os.path.join(folder, "model.pt"))
    manifest = {
        "formatVersion": 1,
        "backend": "torchscript",
        "file": "model.pt",
        "inputs": [
            feature("audio_input", [1, CONTEXT + STEPS * STEP]),
            feature("hidden_state", [1, STATE]),
            feature("cell_state", [1, STATE]),
        ],
        "outputs": [
            feature("vad_output", [1, 1]),
            feature("new_hidden_state", [1, STATE]),
            feature("new_cell_state", [1, STATE]),
            feature("step_probabilities", [1, STEPS]),
        ],
        "metadata": {"creatorDefined": {"source": os.path.basename(source)}},
    }
    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(b"ostrel-ml 1\n")


if __name__ == "__main__":
    main()
