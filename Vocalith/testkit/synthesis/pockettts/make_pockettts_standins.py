"""Writes the PocketTTS models as TorchScript into OUTPUT_DIR, with the real feature names, shapes
and types; the test kit's publishRepository() lays them out as "Quenmar/pocket-tts-coreml".

Usage: make_pockettts_standins.py OUTPUT_DIR

    OUTPUT_DIR/layers6/, OUTPUT_DIR/layers24/   cond_prefill (combined caches, names ordered unlike
        the layers), cond_prefill_ane (separate caches, fixed names), flowlm_step and flowlm_stepv2
        (combined), flowlm_step_ane (separate)
    OUTPUT_DIR/shared/   flow_decoder_fused, mimi_decoder, mimi_encoderv2 (float32), mimi_encoderv3
        (float16)
    OUTPUT_DIR/eos/<variant>/flowlm_step.mlmodelc   six-layer steps whose end-of-speech hit is
        -4.0, -3.99, NaN, or that never end
    OUTPUT_DIR/state6/pocket_state.mlmodelc   the six-layer state model: functions "prefill" and
        "generate" over float16 states "k_cache<i>" and "v_cache<i>" (never on the hub; tests place it
        in a language root)

What they compute (the stand-ins' outputs encode their inputs):
- conditioner: valid row r of "conditioning" goes into every layer's keys at position p + r and,
  plus the layer index, into its values; the counters come back advanced by "valid_len".
- flow-LM step: "sequence" goes into every layer's keys at p (values untouched); the transformer
  output holds p at 0, the id (value 0) of the last conditioned row at 1, zeros to 31, the sequence
  at 32 to 63. The last conditioned row is the last row before p whose layer-0 value 1 (the text
  table's marker) is not 0; the end-of-speech logit is the hit (0) at the step k = p - (row + 1)
  equal to that marker, -10 elsewhere. Counters advance by one.
- state model: "prefill" conditions the states as the conditioner its caches (keys k_cache<i>,
  values v_cache<i>) and reports "new_position"; "generate" writes "sequence" into the keys at p
  and returns "latent_final" = "latent_init" + the first 32 values of the flow-LM step's transformer
  output and "is_eos" = its end-of-speech logit, both read from v_cache0 as the step reads them.
- flow decoder: "latent_final" = "latent_init" + the first 32 values of "transformer_out".
- Mimi decoder: 24 state inputs in groups of shared shapes; "attn0_offset" comes back under its
  own name one higher, every other state k (in the decoder's state order) as "var_<5 + 9k>" plus
  k + 1; sample j of "audio" is latent[j mod 32] + attn0_offset.
- Mimi encoders: "conditioning" [1, 125, 1024], value (f, d) = sample 1920 f + d.
"""
import importlib.util
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../recognition/asr"))
from torchscript_folders import write_folder  # noqa: E402

F32, F16 = "float32", "float16"
CACHE = [2, 1, 512, 16, 64]
HALF_CACHE = [1, 512, 16, 64]
BLOCK = [1, 256, 1024]

# The Mimi decoder's state inputs in the engine's order, with their shapes (groups share one).
MIMI_STATES = [
    ("upsample_partial", [1, 16, 2]), ("attn0_cache", [2, 1, 8, 4]), ("attn0_offset", [1]),
    ("attn1_cache", [2, 1, 8, 4]), ("attn1_offset", [1]), ("conv0_prev", [1, 8, 2]), ("conv0_first", [1, 1]),
    ("convtr0_partial", [1, 8, 4]), ("res0_conv0_prev", [1, 8, 2]), ("res0_conv0_first", [1, 1]),
    ("res0_conv1_prev", [1, 8, 2]), ("res0_conv1_first", [1, 1]), ("convtr1_partial", [1, 8, 4]),
    ("res1_conv0_prev", [1, 8, 2]), ("res1_conv0_first", [1, 1]), ("res1_conv1_prev", [1, 8, 2]),
    ("res1_conv1_first", [1, 1]), ("convtr2_partial", [1, 8, 4]), ("res2_conv0_prev", [1, 8, 2]),
    ("res2_conv0_first", [1, 1]), ("res2_conv1_prev", [1, 8, 2]), ("res2_conv1_first", [1, 1]),
    ("conv_final_prev", [1, 8, 2]), ("conv_final_first", [1, 1]),
]


def cache_name(i):
    return "new_cache_%d_kv" % (2 * i + 1)


def position_name(i):
    return "new_pos_%d" % (5 * i + 3)  # 3, 8, 13, ...: not in the order of their text


def mimi_output(k, name):
    return name if name == "attn0_offset" else "var_%d" % (5 + 9 * k)


HELPERS = '''
import torch
from typing import Dict, Tuple
from torch import Tensor


def _at(position: Tensor) -> int:
    return int(position.reshape(-1)[0].item())


def _condition_combined(cache: Tensor, position: Tensor, rows: Tensor, layer: float) -> Tuple[Tensor, Tensor]:
    p = _at(position)
    n = rows.shape[0]
    out = cache.clone(memory_format=torch.contiguous_format)
    flat = out.view(2, 512, 1024)
    flat[0, p:p + n] = rows
    flat[1, p:p + n] = rows + layer
    return out, position + float(n)


def _condition_separate(k: Tensor, v: Tensor, position: Tensor, rows: Tensor,
                        layer: float) -> Tuple[Tensor, Tensor, Tensor]:
    p = _at(position)
    n = rows.shape[0]
    keys = k.clone(memory_format=torch.contiguous_format)
    values = v.clone(memory_format=torch.contiguous_format)
    keys.view(512, 1024)[p:p + n] = rows
    values.view(512, 1024)[p:p + n] = rows + layer
    return keys, values, position + float(n)


def _step_keys(cache: Tensor, p: int, sequence: Tensor, rows: int) -> Tensor:
    out = cache.clone(memory_format=torch.contiguous_format)
    out.view(rows, 1024)[p, 0:32] = sequence.reshape(32)
    return out


def _step_outputs(values0: Tensor, p: int, sequence: Tensor, hit: float, never: bool) -> Tuple[Tensor, Tensor]:
    conditioned = torch.nonzero(values0[0:p, 1] != 0.0)
    ident = 0.0
    marker = 0.0
    q = -1
    if conditioned.shape[0] > 0:
        q = int(conditioned[-1, 0].item())
        ident = float(values0[q, 0].item())
        marker = float(values0[q, 1].item())
    transformer = torch.zeros(1, 1, 1024)
    transformer[0, 0, 0] = float(p)
    transformer[0, 0, 1] = ident
    transformer[0, 0, 32:64] = sequence.reshape(32)
    logit = -10.0
    if not never and float(p - (q + 1)) == marker:
        logit = hit
    return transformer, torch.full([1, 1, 1], logit)
'''


def conditioner_source(layers, separate):
    args = ["conditioning: Tensor", "valid_len: Tensor"]
    body = ["        rows = conditioning[0, 0:_at(valid_len), :]",
            "        out: Dict[str, Tensor] = {}"]
    for i in range(layers):
        if separate:
            args += ["k_cache%d: Tensor" % i, "v_cache%d: Tensor" % i, "position%d: Tensor" % i]
            body.append('        out["new_k_cache{0}"], out["new_v_cache{0}"], out["new_position{0}"] = '
                        '_condition_separate(k_cache{0}, v_cache{0}, position{0}, rows, {0}.0)'.format(i))
        else:
            args += ["cache%d: Tensor" % i, "position%d: Tensor" % i]
            body.append('        out["{1}"], out["{2}"] = _condition_combined(cache{0}, position{0}, rows, {0}.0)'
                        .format(i, cache_name(i), position_name(i)))
    body.append("        return out")
    return "    def forward(self, %s):\n%s\n" % (", ".join(args), "\n".join(body))


def step_source(layers, separate):
    args = ["sequence: Tensor"] + ([] if separate else ["bos_emb: Tensor"])
    if separate:
        body = ["        p = _at(position0)", "        values0 = v_cache0.reshape(512, 1024)"]
    else:
        body = ["        p = _at(position0)", "        values0 = cache0[1, 0].reshape(512, 1024)"]
    body.append("        out: Dict[str, Tensor] = {}")
    for i in range(layers):
        if separate:
            args += ["k_cache%d: Tensor" % i, "v_cache%d: Tensor" % i, "position%d: Tensor" % i]
            body += ['        out["new_k_cache{0}"] = _step_keys(k_cache{0}, p, sequence, 512)'.format(i),
                     '        out["new_v_cache{0}"] = v_cache{0}.clone()'.format(i),
                     '        out["new_position{0}"] = position{0} + 1.0'.format(i)]
        else:
            args += ["cache%d: Tensor" % i, "position%d: Tensor" % i]
            body += ['        out["{1}"] = _step_keys(cache{0}, p, sequence, 1024)'.format(i, cache_name(i)),
                     '        out["{1}"] = position{0} + 1.0'.format(i, position_name(i))]
    names = ("transformer_out", "is_eos") if separate else ("transformer_out", "eos_logit")
    body += ["        transformer, eos = _step_outputs(values0, p, sequence, self.hit, self.never)",
             '        out["%s"] = transformer' % names[0],
             '        out["%s"] = eos' % names[1],
             "        return out"]
    return "    def forward(self, %s):\n%s\n" % (", ".join(args), "\n".join(body))


def state_source(layers):
    """The state model's two functions; the states follow the inputs, keys then values per layer."""
    states = ", ".join("k_cache{0}: Tensor, v_cache{0}: Tensor".format(i) for i in range(layers))
    prefill = ["    @torch.jit.export",
               "    def prefill(self, conditioning: Tensor, valid_len: Tensor, position: Tensor, %s):" % states,
               "        p = _at(position)",
               "        n = _at(valid_len)",
               "        rows = conditioning[0, 0:n, :]"]
    generate = ["    @torch.jit.export",
                "    def generate(self, sequence: Tensor, latent_init: Tensor, position: Tensor, %s):" % states,
                "        p = _at(position)",
                "        values0 = v_cache0.view(512, 1024)"]
    for i in range(layers):
        prefill += ["        k_cache{0}.view(512, 1024)[p:p + n] = rows".format(i),
                    "        v_cache{0}.view(512, 1024)[p:p + n] = rows + {0}.0".format(i)]
        generate.append("        k_cache{0}.view(512, 1024)[p, 0:32] = sequence.reshape(32)".format(i))
    prefill += ["        out: Dict[str, Tensor] = {}",
                '        out["new_position"] = position + float(n)',
                "        return out"]
    generate += ["        transformer, eos = _step_outputs(values0, p, sequence, 0.0, False)",
                 "        out: Dict[str, Tensor] = {}",
                 '        out["latent_final"] = latent_init + transformer.reshape(1, -1)[:, 0:32]',
                 '        out["is_eos"] = eos.reshape(1)',
                 "        return out"]
    return "\n".join(prefill + [""] + generate) + "\n"


def generated_module(folder, layers):
    """The conditioner and step classes of `layers` layers, written out and imported, so that
    TorchScript can read their source."""
    source = [HELPERS]
    for name, separate in (("CondCombined", False), ("CondSeparate", True)):
        source.append("\nclass %s(torch.nn.Module):\n%s" % (name, conditioner_source(layers, separate)))
    for name, separate in (("StepCombined", False), ("StepSeparate", True)):
        source.append("\nclass %s(torch.nn.Module):\n"
                      "    def __init__(self, hit: float, never: bool):\n"
                      "        super().__init__()\n"
                      "        self.hit = hit\n"
                      "        self.never = never\n\n%s" % (name, step_source(layers, separate)))
    source.append("\nclass PocketState(torch.nn.Module):\n%s" % state_source(layers))
    path = os.path.join(folder, "pockettts_layers%d.py" % layers)
    with open(path, "w") as f:
        f.write("\n".join(source))
    spec = importlib.util.spec_from_file_location("pockettts_layers%d" % layers, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = module
    spec.loader.exec_module(module)
    return module


def cache_features(layers, separate):
    inputs, outputs = [], []
    for i in range(layers):
        if separate:
            inputs += [("k_cache%d" % i, F32, HALF_CACHE), ("v_cache%d" % i, F32, HALF_CACHE),
                       ("position%d" % i, F32, [1])]
            outputs += [("new_k_cache%d" % i, F32, HALF_CACHE), ("new_v_cache%d" % i, F32, HALF_CACHE),
                        ("new_position%d" % i, F32, [1])]
        else:
            inputs += [("cache%d" % i, F32, CACHE), ("position%d" % i, F32, [1])]
            outputs += [(cache_name(i), F32, CACHE), (position_name(i), F32, [1])]
    # Declared in reverse, so no order of the description follows the layers.
    return inputs, outputs[::-1]


def write_layer_models(out, layers, module):
    for name, separate in (("cond_prefill", False), ("cond_prefill_ane", True)):
        inputs, outputs = cache_features(layers, separate)
        model = module.CondSeparate() if separate else module.CondCombined()
        write_folder(out, name, model, [("conditioning", F32, BLOCK), ("valid_len", F32, [1])] + inputs, outputs)
    for name, separate in (("flowlm_step", False), ("flowlm_stepv2", False), ("flowlm_step_ane", True)):
        inputs, outputs = cache_features(layers, separate)
        model = module.StepSeparate(0.0, False) if separate else module.StepCombined(0.0, False)
        heads = [("transformer_out", F32, [1, 1, 1024]), ("is_eos" if separate else "eos_logit", F32, [1, 1, 1])]
        small = [("sequence", F32, [1, 1, 32])] + ([] if separate else [("bos_emb", F32, [32])])
        write_folder(out, name, model, small + inputs, heads + outputs)


def write_eos_variants(out, module):
    inputs, outputs = cache_features(6, False)
    heads = [("transformer_out", F32, [1, 1, 1024]), ("eos_logit", F32, [1, 1, 1])]
    small = [("sequence", F32, [1, 1, 32]), ("bos_emb", F32, [32])]
    for variant, hit, never in (("minus4", -4.0, False), ("minus3.99", -3.99, False), ("nan", math.nan, False),
                                ("never", 0.0, True)):
        write_folder(os.path.join(out, variant), "flowlm_step", module.StepCombined(hit, never), small + inputs,
                     heads + outputs)


def write_state_model(out, module, layers):
    """pocket_state.mlmodelc: one TorchScript module whose exported methods are the functions."""
    write_folder(out, "pocket_state", module.PocketState(), [], [])
    manifest_path = os.path.join(out, "pocket_state.mlmodelc", "model.json")
    with open(manifest_path) as f:
        manifest = json.load(f)
    del manifest["inputs"], manifest["outputs"]
    spec = lambda features: [{"name": n, "dataType": t, "shape": s} for n, t, s in features]  # noqa: E731
    manifest["functions"] = {
        "prefill": {"inputs": spec([("conditioning", F32, BLOCK), ("valid_len", F32, [1]), ("position", F32, [1])]),
                    "outputs": spec([("new_position", F32, [1])])},
        "generate": {"inputs": spec([("sequence", F32, [1, 1, 32]), ("latent_init", F32, [1, 32]),
                                     ("position", F32, [1])]),
                     "outputs": spec([("latent_final", F32, [1, 32]), ("is_eos", F32, [1])])},
    }
    manifest["defaultFunction"] = "generate"
    manifest["states"] = [{"name": "%s_cache%d" % (kind, i), "dataType": F16, "shape": HALF_CACHE}
                          for i in range(layers) for kind in ("k", "v")]
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=2)


import torch  # noqa: E402
from typing import Dict  # noqa: E402


class FlowDecoder(torch.nn.Module):
    def forward(self, transformer_out: torch.Tensor, latent_init: torch.Tensor):
        return {"latent_final": latent_init + transformer_out.reshape(1, -1)[:, 0:32]}


class MimiDecoder(torch.nn.Module):
    def forward(self, latent: torch.Tensor, upsample_partial: torch.Tensor, attn0_cache: torch.Tensor,
                attn0_offset: torch.Tensor, attn1_cache: torch.Tensor, attn1_offset: torch.Tensor,
                conv0_prev: torch.Tensor, conv0_first: torch.Tensor, convtr0_partial: torch.Tensor,
                res0_conv0_prev: torch.Tensor, res0_conv0_first: torch.Tensor, res0_conv1_prev: torch.Tensor,
                res0_conv1_first: torch.Tensor, convtr1_partial: torch.Tensor, res1_conv0_prev: torch.Tensor,
                res1_conv0_first: torch.Tensor, res1_conv1_prev: torch.Tensor, res1_conv1_first: torch.Tensor,
                convtr2_partial: torch.Tensor, res2_conv0_prev: torch.Tensor, res2_conv0_first: torch.Tensor,
                res2_conv1_prev: torch.Tensor, res2_conv1_first: torch.Tensor, conv_final_prev: torch.Tensor,
                conv_final_first: torch.Tensor):
        states = [upsample_partial, attn0_cache, attn0_offset, attn1_cache, attn1_offset, conv0_prev, conv0_first,
                  convtr0_partial, res0_conv0_prev, res0_conv0_first, res0_conv1_prev, res0_conv1_first,
                  convtr1_partial, res1_conv0_prev, res1_conv0_first, res1_conv1_prev, res1_conv1_first,
                  convtr2_partial, res2_conv0_prev, res2_conv0_first, res2_conv1_prev, res2_conv1_first,
                  conv_final_prev, conv_final_first]
        out: Dict[str, torch.Tensor] = {}
        for k in range(len(states)):
            name = "attn0_offset" if k == 2 else "var_" + str(5 + 9 * k)
            out[name] = states[k] + float(k + 1) if k != 2 else states[k] + 1.0
        index = torch.arange(1920) % 32
        out["audio"] = (latent.reshape(32)[index] + attn0_offset.reshape(-1)[0]).reshape(1, 1, 1920)
        return out


class MimiEncoder(torch.nn.Module):
    def forward(self, audio: torch.Tensor):
        index = (torch.arange(125) * 1920).unsqueeze(1) + torch.arange(1024).unsqueeze(0)
        return {"conditioning": audio.reshape(-1)[index].unsqueeze(0)}


def write_shared_models(out):
    write_folder(out, "flow_decoder_fused", FlowDecoder(),
                 [("transformer_out", F32, [1, 1024]), ("latent_init", F32, [1, 32])],
                 [("latent_final", F32, [1, 32])])
    write_folder(out, "mimi_decoder", MimiDecoder(),
                 [("latent", F32, [1, 32])] + [(n, F32, s) for n, s in MIMI_STATES],
                 [("audio", F32, [1, 1, 1920])] + [(mimi_output(k, n), F32, s) for k, (n, s) in enumerate(MIMI_STATES)])
    for name, kind in (("mimi_encoderv2", F32), ("mimi_encoderv3", F16)):
        write_folder(out, name, MimiEncoder(), [("audio", F32, [1, 1, 240000])], [("conditioning", kind, [1, 125, 1024])])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for layers in (6, 24):
        module = generated_module(out, layers)
        write_layer_models(os.path.join(out, "layers%d" % layers), layers, module)
        if layers == 6:
            write_eos_variants(os.path.join(out, "eos"), module)
            write_state_model(os.path.join(out, "state6"), module, layers)
    write_shared_models(os.path.join(out, "shared"))


if __name__ == "__main__":
    main()
