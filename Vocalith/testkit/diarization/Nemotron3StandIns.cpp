/*
 * Plays a streaming speaker model in two graph forms and writes its model folders and side files.
 * The monolithic script takes mel frames plus stored rows and packs them itself; the split script
 * takes rows that are already packed. Both go through enter, turn each used row into probabilities
 * with writeRow and clear the rest with zeroRows. An embedding here is the mel average of a group
 * of frames, and projection() yields the matrix that computes the same average, so the two forms
 * agree on the same audio.
 */
#include "Vocalith/testkit/diarization/Nemotron3StandIns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "Vocalith/testkit/diarization/VoiceCue.h"
#include "platform/ml/MLModelManifest.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr int kStandInSpeakers = Nemotron3Config::numSpeakers;
constexpr int kStandInDims = Nemotron3Config::preEncoderDims;
constexpr int kStandInMel = Nemotron3Config::melFeatures;
constexpr int kStandInSub = Nemotron3Config::subsamplingFactor;
constexpr int kStandInUp = Nemotron3Config::upsampleFactor;

// Runs first in both scripts, so a failing call leaves the predictions unwritten. Failures cover a
// range: failAtCall 3 with failCalls 2 makes calls 3 and 4 throw and lets call 5 through. Failed
// calls count too, which is how a retry gets past the range.
void enter(const Nemotron3StandIns& s, ScriptedCall& call) {
    const int index = s.calls->fetch_add(1);
    if (s.failAtCall >= 0 && index >= s.failAtCall && index < s.failAtCall + s.failCalls) throw std::runtime_error("injected failure of call " + std::to_string(index));
    if (s.refusePaddedOutputs && !call.output("speaker_preds")->isContiguous())
        throw std::runtime_error("padded output buffers are not supported");
    busyWait(std::chrono::microseconds(s.stepMicroseconds));
}

// Probabilities of packed row `row` from its embedding (the first 128 values of `values`).
void writeRow(const Nemotron3StandIns& s, ScriptedCall& call, std::int64_t row, const float* values) {
    auto preds = call.output("speaker_preds");
    auto hires = call.output("speaker_preds_10ms");
    const bool index = s.behaviour == Nemotron3StandIns::Behaviour::index;
    // voiceCue runs only for the voice behaviour; otherwise -1 stands for no voice. With zeroCost
    // every probability stays 0.
    const int voice = s.behaviour == Nemotron3StandIns::Behaviour::voice ? voiceCue(values) : -1;
    for (int k = 0; k < kStandInSpeakers; ++k) {
        double p = 0.0;
        if (index) p = values[k];
        else if (s.behaviour == Nemotron3StandIns::Behaviour::voice) p = k == voice ? 0.9 : 0.02;
        preds->setValue(row * kStandInSpeakers + k, p);
        // Each packed row covers kStandInUp fine rows with the same values. In the index behaviour
        // the last speaker's fine column holds the position u instead, so fine rows that are
        // swapped or dropped show up.
        for (int u = 0; u < kStandInUp; ++u)
            hires->setValue((row * kStandInUp + u) * kStandInSpeakers + k, index && k == kStandInSpeakers - 1 ? u : p);
    }
}

// Clears both outputs from packed row `from` to the end, with the fine output starting at the
// matching multiple. Without it, the rows past the used ones would be left unset.
void zeroRows(ScriptedCall& call, std::int64_t from) {
    auto preds = call.output("speaker_preds");
    auto hires = call.output("speaker_preds_10ms");
    for (std::int64_t i = from * kStandInSpeakers; i < preds->count(); ++i) preds->setValue(i, 0.0);
    for (std::int64_t i = from * kStandInUp * kStandInSpeakers; i < hires->count(); ++i) hires->setValue(i, 0.0);
}

// Output rows are packed without gaps in the order cache, fifo, chunk. With 2 cache rows, 1 fifo
// row and 3 chunk rows, the chunk lands in rows 3 to 5 and zeros start at row 6. The output must
// have room for that sum.
void monolithic(const Nemotron3StandIns& s, ScriptedCall& call) {
    enter(s, call);
    const auto& chunk = call.input("chunk");
    const auto& cache = call.input("spkcache");
    const auto& fifo = call.input("fifo");
    // The row count comes from the chunk's shape, not from "chunk_lengths", so a chunk padded at
    // its end still yields T rows.
    const std::int64_t T = chunk.shape()[1] / kStandInSub;
    const auto cacheRows = static_cast<std::int64_t>(call.input("spkcache_lengths")[0]);
    const auto fifoRows = static_cast<std::int64_t>(call.input("fifo_lengths")[0]);
    auto embs = s.withEmbeddings ? call.output("chunk_pre_encode_embs") : nullptr;
    std::vector<float> row(kStandInDims);
    std::int64_t packed = 0;
    // Reads only as many rows as the length input says and ignores the padding behind them.
    // `packed` carries on from one block to the next, so the order of the calls sets the order of
    // the output.
    const auto fromState = [&](const MLMultiArray& block, std::int64_t rows) {
        for (std::int64_t r = 0; r < rows; ++r, ++packed) {
            for (int k = 0; k < kStandInMel; ++k) row[k] = static_cast<float>(block[r * kStandInDims + k]);
            writeRow(s, call, packed, row.data());
        }
    };
    fromState(cache, cacheRows);
    fromState(fifo, fifoRows);
    for (std::int64_t t = 0; t < T; ++t, ++packed) {
        // Resets the row, which may still hold values from the stored blocks; zeroCost skips the
        // averaging and relies on these zeros.
        std::fill(row.begin(), row.end(), 0.0f);
        if (s.behaviour != Nemotron3StandIns::Behaviour::zeroCost) {
            for (int j = 0; j < kStandInMel; ++j) {
                float sum = 0;
                for (int m = 0; m < kStandInSub; ++m)
                    sum += static_cast<float>(chunk[((t * kStandInSub) + m) * kStandInMel + j]);
                row[j] = sum / kStandInSub;
            }
        }
        // The average sits in the first kStandInMel values and the rest are zero. A caller that
        // stores such a row and passes it back as cache or fifo gets the same probabilities for it
        // again.
        if (embs)
            for (int j = 0; j < kStandInDims; ++j) embs->setValue(t * kStandInDims + j, row[j]);
        writeRow(s, call, packed, row.data());
    }
    zeroRows(call, packed);
}

// Trusts the mask alone for the number of rows and does not read "attn_bias".
void split(const Nemotron3StandIns& s, ScriptedCall& call) {
    enter(s, call);
    const auto& packed = call.input("packed");
    const auto& mask = call.input("output_mask");
    const std::int64_t N = packed.shape()[1];
    std::vector<float> row(kStandInMel);
    std::int64_t used = 0;
    while (used < N && mask[used] == 1.0) ++used;
    // Only the leading run of ones counts: a mask of 1, 1, 0, 1 uses two rows, and the row after
    // the gap is cleared with the others.
    for (std::int64_t r = 0; r < used; ++r) {
        for (int k = 0; k < kStandInMel; ++k) row[k] = static_cast<float>(packed[r * kStandInDims + k]);
        writeRow(s, call, r, row.data());
    }
    zeroRows(call, used);
}

// Writes the bare values in the machine's byte order, with no header, so a reader has to know the
// count. Missing parent folders are created and an old file is replaced.
void writeFloats(const fs::path& file, const std::vector<float>& values) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// Registers both forms whatever the configuration; the manifest from writeModel picks one by name.
// The scripts keep a copy of the settings but count calls through the shared `calls`.
void Nemotron3StandIns::registerAll() const {
    const auto self = std::make_shared<const Nemotron3StandIns>(*this);
    platform::ml::registerScriptedModel(prefix + "-monolithic", [self](ScriptedCall& c) { monolithic(*self, c); });
    platform::ml::registerScriptedModel(prefix + "-split", [self](ScriptedCall& c) { split(*self, c); });
}

void Nemotron3StandIns::writeModel(const fs::path& folder, const Nemotron3Config& config, bool package) const {
    const auto f32 = MLMultiArrayDataType::float32;
    // Only the outputs change to float16; the inputs keep their types.
    const auto out = float16Outputs ? MLMultiArrayDataType::float16 : f32;
    const std::int64_t T = config.chunkEncFrames();
    const std::int64_t N = config.packedFrames();
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    if (config.splitGraph) {
        main.inputs.emplace_back("packed", f32, std::vector<std::int64_t>{1, N, kStandInDims});
        main.inputs.emplace_back("attn_bias", f32, std::vector<std::int64_t>{1, 1, 1, N});
        main.inputs.emplace_back("output_mask", f32, std::vector<std::int64_t>{1, N, 1});
    } else {
        const auto i32 = MLMultiArrayDataType::int32;
        main.inputs.emplace_back("chunk", f32, std::vector<std::int64_t>{1, T * kStandInSub, kStandInMel});
        main.inputs.emplace_back("chunk_lengths", i32, std::vector<std::int64_t>{1});
        main.inputs.emplace_back("spkcache", f32, std::vector<std::int64_t>{1, config.spkcacheLen, kStandInDims});
        main.inputs.emplace_back("spkcache_lengths", i32, std::vector<std::int64_t>{1});
        main.inputs.emplace_back("fifo", f32, std::vector<std::int64_t>{1, config.fifoLen, kStandInDims});
        main.inputs.emplace_back("fifo_lengths", i32, std::vector<std::int64_t>{1});
    }
    // N must hold all cache, fifo and chunk rows together, since the monolithic script writes them
    // one after another into these outputs.
    main.outputs.emplace_back("speaker_preds", out, std::vector<std::int64_t>{1, N, kStandInSpeakers});
    main.outputs.emplace_back("speaker_preds_10ms", out, std::vector<std::int64_t>{1, N * kStandInUp, kStandInSpeakers});
    // Same condition as in the scripts: only the monolithic one asks for this output, and only
    // with withEmbeddings set.
    if (!config.splitGraph && withEmbeddings)
        main.outputs.emplace_back("chunk_pre_encode_embs", out, std::vector<std::int64_t>{1, T, kStandInDims});
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = prefix + (config.splitGraph ? "-split" : "-monolithic");
    manifest.functions = {main};
    manifest.writeCompiledModel(folder);
    // The marker can go only after the folder is written; without it the folder no longer counts
    // as a compiled model.
    if (package) fs::remove(folder / platform::ml::MLModelManifest::compiledMarkerName);
}

// Flat layout for one configuration, with the projection only where the split graph needs it.
// writeRepository instead gives each model its own subdirectory and puts one copy of both side
// files at the root.
void Nemotron3StandIns::writeFolder(const fs::path& folder, const Nemotron3Config& config) const {
    writeModel(folder / config.modelFileName, config);
    writeSilenceEmbedding(folder / "learnable_sil_emb.bin");
    if (config.splitGraph) writeProjection(folder / "pre_encode_proj_t.bin");
}

void Nemotron3StandIns::writeRepository(const fs::path& hubRoot, const std::vector<Nemotron3Config>& configs) const {
    const fs::path repo = hubRoot / repoId;
    for (const auto& config : configs)
        writeModel(repo / std::string(config.hubSubdirectory()) / config.modelFileName, config);
    writeSilenceEmbedding(repo / "learnable_sil_emb.bin");
    writeProjection(repo / "pre_encode_proj_t.bin");
}

// Runs from 1/1024 upwards in equal steps, so no value is zero and no two are equal: a shifted or
// missing silence row can be told apart. The steps are exact in float.
std::vector<float> Nemotron3StandIns::silenceEmbedding() {
    std::vector<float> v(kStandInDims);
    for (int i = 0; i < kStandInDims; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 1024.0f;
    return v;
}

void Nemotron3StandIns::writeSilenceEmbedding(const fs::path& file) { writeFloats(file, silenceEmbedding()); }

// One matrix row per input value (frame m, band j) and one column per embedding value. Each band
// feeds only the column of its own number, with weight 1/kStandInSub, so column j sums to the
// band's average over the group, as in the monolithic script. Columns from kStandInMel on stay
// zero.
std::vector<float> Nemotron3StandIns::projection() {
    std::vector<float> p(static_cast<std::size_t>(kStandInSub * kStandInMel) * kStandInDims, 0.0f);
    for (int m = 0; m < kStandInSub; ++m)
        for (int j = 0; j < kStandInMel; ++j)
            p[static_cast<std::size_t>(m * kStandInMel + j) * kStandInDims + static_cast<std::size_t>(j)] = 1.0f / kStandInSub;
    return p;
}

void Nemotron3StandIns::writeProjection(const fs::path& file) { writeFloats(file, projection()); }

}  // namespace vocalith::testkit
