// The reference byte-level BPE encoder for tests and benchmarks: the pinned gpt-3-encoder package
// (made by gpt2-bpe-tables) under Node.js.
//
//   node gpt2_reference.mjs <package folder> ids <texts.json> <ids.json>
//       texts.json: a JSON array of strings; writes a JSON array of their id arrays
//   node gpt2_reference.mjs <package folder> bench <text file> <words file>
//       after a warm-up on a sentence of its own, encodes the text in one call and each line of
//       the words file in a call of its own; prints "whole <seconds> ids <n>" and
//       "each <seconds> ids <n>"
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';

const [folder, mode, ...files] = process.argv.slice(2);
const { encode } = createRequire(import.meta.url)(folder);

const seconds = (from) => Number(process.hrtime.bigint() - from) / 1e9;

if (mode === 'ids') {
  const texts = JSON.parse(readFileSync(files[0], 'utf8'));
  writeFileSync(files[1], JSON.stringify(texts.map((text) => encode(text))));
} else if (mode === 'bench') {
  const text = readFileSync(files[0], 'utf8');
  const words = readFileSync(files[1], 'utf8').split('\n').filter((w) => w.length > 0);
  encode('A warm-up sentence brings the just-in-time compiler up to speed.');
  let start = process.hrtime.bigint();
  const ids = encode(text).length;
  console.log(`whole ${seconds(start)} ids ${ids}`);
  start = process.hrtime.bigint();
  let count = 0;
  for (const word of words) count += encode(word).length;
  console.log(`each ${seconds(start)} ids ${count}`);
} else {
  console.error('usage: gpt2_reference.mjs <package folder> ids|bench <files...>');
  process.exit(2);
}
