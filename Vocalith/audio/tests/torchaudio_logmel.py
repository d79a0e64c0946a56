"""Reference log-mel values for the front end's tests and benchmark, from torchaudio.

usage: torchaudio_logmel.py IN.f32 OUT.f32 LAST_SAMPLE [--time]
Reads raw float32 samples, applies pre-emphasis 0.97 (with LAST_SAMPLE before the first),
and writes log(mel + 2^-24) as raw float32, band-major (n_mels x frames), computed in double
precision with a symmetric Hann window of 400 in a 512-point FFT, hop 160, centred constant
padding and the Slaney mel scale and normalisation. With --time it runs in single precision on
one thread instead, three times over the whole input, and prints the seconds taken by the first
call and by the fastest of the other two (pre-emphasis, transform and logarithm).
"""
import sys
import time

import numpy as np
import torch
import torchaudio

torch.set_num_threads(1)
src, dst, last = sys.argv[1], sys.argv[2], float(sys.argv[3])
timing = "--time" in sys.argv[4:]
dtype = torch.float32 if timing else torch.float64

# In double precision the filterbank too is made in double, as an exact reference.
torch.set_default_dtype(dtype)
x = torch.from_numpy(np.fromfile(src, dtype=np.float32)).to(dtype)
mel = torchaudio.transforms.MelSpectrogram(
    sample_rate=16000, n_fft=512, win_length=400, hop_length=160, f_min=0.0, f_max=8000.0,
    n_mels=128, window_fn=torch.hann_window, wkwargs={"periodic": False}, power=2.0,
    center=True, pad_mode="constant", norm="slaney", mel_scale="slaney").to(dtype)



def transform():
    pre = torch.empty_like(x)
    pre[0] = x[0] - 0.97 * last
    pre[1:] = x[1:] - 0.97 * x[:-1]
    return torch.log(mel(pre) + 2.0 ** -24)


took = []
for _ in range(3 if timing else 1):
    start = time.perf_counter()
    out = transform()
    took.append(time.perf_counter() - start)
if timing:
    print(f"{took[0]:.6f} {min(took[1:]):.6f}")
out.to(torch.float32).numpy().tofile(dst)
