// The reference for the converted voice activity network: the original ONNX file run by ONNX
// Runtime, one 576-sample window (64 samples of context + 512 new ones) at a time, carrying the
// state, on THREADS intra-op threads (0: ONNX Runtime's own choice). Each recording starts from
// zero state and zero context; several go through one run, since starting Node.js and loading the
// runtime costs more than the windows of a few seconds of audio.
//
// Usage: node ort_reference.mjs ORT_FOLDER MODEL.onnx THREADS SAMPLES.f32 OUT.f32 [SAMPLES.f32 OUT.f32]...
//   ORT_FOLDER holds node_modules/onnxruntime-node; each SAMPLES.f32 is 16 kHz mono float32, its
//   length a multiple of 512. Its OUT.f32 gets, per window, its probability then the state after it
//   (hidden 128, cell 128): 257 float32 values. Per recording, in order, the seconds spent in the
//   runtime's runs of its windows, without the script's loop around them, go to stdout as
//   "seconds <s> windows <n>".
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [ortFolder, modelPath, threadsArg, ...files] = process.argv.slice(2);
const threads = Number(threadsArg);
if (files.length === 0 || files.length % 2 !== 0 || !Number.isInteger(threads) || threads < 0) {
  console.error('usage: node ort_reference.mjs ORT_FOLDER MODEL.onnx THREADS SAMPLES.f32 OUT.f32 [SAMPLES.f32 OUT.f32]...');
  process.exit(2);
}
const ort = createRequire(path.join(path.resolve(ortFolder), 'package.json'))('onnxruntime-node');

const STEP = 512, CONTEXT = 64, STATE = 128;
const recordings = [];
for (let i = 0; i < files.length; i += 2) {
  const bytes = readFileSync(files[i]);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  if (samples.length % STEP !== 0) {
    console.error(`${files[i]}: ${samples.length} samples, not a multiple of ${STEP}`);
    process.exit(2);
  }
  recordings.push({ samples, outPath: files[i + 1] });
}

const session = await ort.InferenceSession.create(modelPath, {
  intraOpNumThreads: threads,
  interOpNumThreads: 1,
  executionMode: 'sequential',
});
const sr = new ort.Tensor('int64', BigInt64Array.from([16000n]), []);
const window = new Float32Array(CONTEXT + STEP);

for (const { samples, outPath } of recordings) {
  const windows = samples.length / STEP;
  const out = new Float32Array(windows * (1 + 2 * STATE));
  let state = new ort.Tensor('float32', new Float32Array(2 * STATE), [2, 1, STATE]);
  let elapsed = 0n;
  for (let w = 0; w < windows; ++w) {
    // The context is the last 64 samples of the previous window (zeros before the first).
    window.copyWithin(0, STEP, STEP + CONTEXT);
    if (w === 0) window.fill(0, 0, CONTEXT);
    window.set(samples.subarray(w * STEP, (w + 1) * STEP), CONTEXT);
    const input = new ort.Tensor('float32', window.slice(), [1, CONTEXT + STEP]);
    const start = process.hrtime.bigint();
    const result = await session.run({ input, state, sr });
    elapsed += process.hrtime.bigint() - start;
    state = result.stateN;
    const at = w * (1 + 2 * STATE);
    out[at] = result.output.data[0];
    out.set(state.data, at + 1);
  }
  writeFileSync(outPath, Buffer.from(out.buffer));
  console.log(`seconds ${Number(elapsed) / 1e9} windows ${windows}`);
}
