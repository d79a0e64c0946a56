#pragma once
// Stand-ins for the Nemotron 3 graphs, run by the model layer's scripted backend with the real
// tensor contract:
//
//   monolithic  "chunk" [1, T x 8, 128], "chunk_lengths" [1], "spkcache" [1, C, 512],
//               "spkcache_lengths" [1], "fifo" [1, F, 512], "fifo_lengths" [1]
//               -> "speaker_preds" [1, N, 8], "speaker_preds_10ms" [1, 8N, 8],
//                  "chunk_pre_encode_embs" [1, T, 512]
//   split       "packed" [1, N, 512], "attn_bias" [1, 1, 1, N], "output_mask" [1, N, 1]
//               -> "speaker_preds", "speaker_preds_10ms"
//
// An encoder frame's embedding is the mean of its 8 mel frames in its first 128 values, zeros
// after (`writeProjection` writes the matrix that makes the split pre-encode give the same rows).
// The packed sequence is the cache's s rows, the FIFO's f rows and the chunk's T rows (split: the
// packed rows under the mask); every row's probabilities depend on that row alone, so cache and
// FIFO rows predict as they did when they were chunk rows; rows past the sequence give zeros.
// Behaviours:
// - index: a row's 8 probabilities are its embedding's first 8 values, so numbers a test writes
//   into mel bands 0..7 travel visibly through FIFO and cache;
//   Each 10 ms row repeats its row's values in slots 0..6, and slot 7 holds its sub-row (0..7);
// - voice: slot 0, 1 or 2 (0.9, the others 0.02) by the pitch band of a row's fundamental (below
//   130 Hz, below 230 Hz, above: the three espeak-ng voices of the end-to-end tests), read from the
//   harmonics in its mean log-mel frame; every slot 0.02 for a quiet row;
// - zeroCost: no look at the inputs: every probability 0.
// A call can be made to fail by its index, to cost a fixed time (a busy wait), or to refuse
// output buffers laid out with padded rows (as the aligned buffers of the model set are).

#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"

namespace vocalith::testkit {

struct Nemotron3StandIns {
    enum class Behaviour { index, voice, zeroCost };

    std::string prefix = "nemotron3";
    Behaviour behaviour = Behaviour::index;
    // The calls from this index on (0-based, counted over every model sharing `calls`), `failCalls`
    // of them, throw. A failure with output buffers is retried once without them: two calls
    // make a chunk fail.
    int failAtCall = -1;
    int failCalls = 1;
    int stepMicroseconds = 0;
    bool refusePaddedOutputs = false;
    bool float16Outputs = false;
    // Off: the monolithic graph lacks "chunk_pre_encode_embs".
    bool withEmbeddings = true;

    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    void registerAll() const;
    // A compiled model folder for the configuration's graph form and sizes; with `package` the
    // same as a package folder (no coremldata.bin), for MLModel::compileModel.
    void writeModel(const std::filesystem::path& folder, const Nemotron3Config& config, bool package = false) const;
    // The model of `config` under `folder`/`modelFileName` with the silence embedding (and, for a
    // split graph, the projection) beside it: a folder Nemotron3Models::load takes.
    void writeFolder(const std::filesystem::path& folder, const Nemotron3Config& config) const;
    // The hub's repository below `hubRoot`: each configuration's graph under its hub folder, the
    // side files at the top.
    void writeRepository(const std::filesystem::path& hubRoot, const std::vector<Nemotron3Config>& configs) const;

    // 512 floats: value i is (i + 1) / 1024.
    static std::vector<float> silenceEmbedding();
    static void writeSilenceEmbedding(const std::filesystem::path& file);
    // The 1024 x 512 matrix whose product with eight mel frames is their mean in the first 128
    // values.
    static std::vector<float> projection();
    static void writeProjection(const std::filesystem::path& file);

    static constexpr const char* repoId = "Quenmar/nemotron-3-diarization-coreml";
};

}  // namespace vocalith::testkit
