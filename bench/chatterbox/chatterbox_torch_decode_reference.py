#!/usr/bin/env python3
"""python3-torch stepping the TorchScript decode stand-ins, for the speed comparison with the model
layer.

Usage: chatterbox_torch_decode_reference.py <engine> <stand-in folder> <state dtype>
  engine: multilingual, nano or neutts; state dtype: float16 (as the models declare their states)
  or float32. Runs the prefill stand-in once on the prompt the benchmark gives the model layer,
  moves its caches layer by layer into the decode states and makes two untimed calls (the profiling
  runs of TorchScript), then prints "ready". After that, each line read from stdin holds a number of
  steps: it times that many decode calls on one thread with the same inputs the benchmark feeds
  ("cur_len" one further each step, counting on from the last round) and prints their wall time,
  then the thread's CPU time (which a busy machine stretches less), in seconds. The benchmark
  alternates rounds of its own steps with rounds of these, so both sides see the same machine.
"""
import json
import os
import sys
import time

import torch

WARM_UP = 2
ENGINES = {
    "multilingual": dict(prefill="T3-Prefill-T256-M1024-fp16", decode="T3-Decode-M1024-fp16-stateful",
                         batch=2, length=256, hidden=1024, prompt=40),
    "nano": dict(prefill="T3Nano-Prefill-T512-M1536-fp16", decode="T3Nano-Decode-M1536-fp16-stateful",
                 batch=1, length=512, hidden=768, prompt=40),
    "neutts": dict(prefill="LM-Prefill-T768-M2048-fp16", decode="LM-Decode-M2048-fp16-stateful", length=768,
                   prompt=40),
}


def load(folder, name):
    with open(os.path.join(folder, name + ".mlmodelc", "model.json")) as f:
        manifest = json.load(f)
    return torch.jit.load(os.path.join(folder, name + ".mlmodelc", manifest.get("file", "model.pt"))), manifest


def main():
    engine, folder, dtype = sys.argv[1], sys.argv[2], sys.argv[3]
    e = ENGINES[engine]
    state_type = torch.float16 if dtype == "float16" else torch.float32
    torch.set_num_threads(1)
    prefill, _ = load(folder, e["prefill"])
    decode, manifest = load(folder, e["decode"])
    length = torch.tensor([e["prompt"]], dtype=torch.int32)
    with torch.inference_mode():
        if engine == "neutts":
            result = prefill(torch.zeros(1, e["length"], dtype=torch.int32), length)
        else:
            embeds = torch.zeros(e["batch"], e["length"], e["hidden"])
            embeds[:, e["prompt"] - 1, 0] = 5
            result = prefill(embeds, length)
        kv = {"kv_k": result["kv_k"].reshape(-1), "kv_v": result["kv_v"].reshape(-1)}
        states = []
        for s in manifest["states"]:
            cache, layer = s["name"].rsplit("_", 1)
            n = 1
            for d in s["shape"]:
                n *= d
            states.append(kv[cache][int(layer) * n:(int(layer) + 1) * n].to(state_type).reshape(s["shape"]))

        if engine == "neutts":
            first = torch.zeros(1, 1, dtype=torch.int32)
        else:
            first = torch.zeros(e["batch"], 1, e["hidden"])
            first[:, 0, 0] = 5
        cur_len = torch.zeros(1, dtype=torch.int32)
        step = 0
        for _ in range(WARM_UP):
            cur_len[0] = e["prompt"] + step
            decode(first, cur_len, *states)
            step += 1
        print("ready", flush=True)
        while True:
            line = sys.stdin.readline()
            if not line:
                break
            steps = int(line)
            start = time.perf_counter()
            cpu_start = time.thread_time()
            for _ in range(steps):
                cur_len[0] = e["prompt"] + step
                decode(first, cur_len, *states)
                step += 1
            elapsed = time.perf_counter() - start
            cpu = time.thread_time() - cpu_start
            print(f"{elapsed:.9f} {cpu:.9f}", flush=True)


if __name__ == "__main__":
    main()
