/*
 * Plays two diarization graphs for tests: a streaming one fed with a chunk, a speaker cache and a
 * FIFO, and a whole-window one fed with mel frames alone. Both average groups of mel frames into
 * embedding rows and turn each row into speaker probabilities by the chosen behaviour, without
 * looking at other rows. The manifests declare the names, types and shapes that the scripts write,
 * and both sides branch on the same `outputs` setting, so they must change together. The scripts
 * are registered apart from writing the folders, and both graphs count their calls in one shared
 * counter. A tone generator supplies audio whose slot the predictions can recover.
 */
#include "Vocalith/testkit/diarization/SortformerStandIns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "Vocalith/testkit/diarization/VoiceCue.h"
#include "platform/ml/MLModelManifest.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr int melBands = SortformerConfig::melFeatures;
constexpr int dims = SortformerConfig::preEncoderDims;
constexpr int speakers = SortformerConfig::numSpeakers;
// The two values after the band means hold the loudest band's index and its level, so dims must be
// at least melBands + 2.
constexpr int cueIndex = melBands;
constexpr int levelIndex = melBands + 1;

// Callers take the index from the counter before this can throw, so a failing call is counted and
// a repeat gets the next index. Only the one index fails.
void startCall(const SortformerStandIns& s, int index) {
    if (index == s.failAtCall) throw std::runtime_error("injected failure of call " + std::to_string(index));
    busyWait(std::chrono::microseconds(s.callMicroseconds));
}

// Band means of `count` mel frames read through `at(frame, band)`, then cue and level.
template <class At>
void embed(const At& at, int count, float* out) {
    // Clears the whole row first, because offlineCall reuses one buffer for all its frames. A
    // count below 1 leaves the row zero. Reading through `at` lets the same code serve both tensor
    // layouts, frames first and bands first.
    std::fill(out, out + dims, 0.0f);
    if (count < 1) return;
    for (int f = 0; f < count; ++f)
        for (int b = 0; b < melBands; ++b) out[b] += at(f, b);
    int peak = 0;
    for (int b = 0; b < melBands; ++b) {
        out[b] /= static_cast<float>(count);
        // Bands up to b are already divided, so this compares means with means. Equal bands keep
        // the lower index.
        if (out[b] > out[peak]) peak = b;
    }
    out[cueIndex] = static_cast<float>(peak);
    out[levelIndex] = out[peak];
}

// `pitch`: the voice by the pitch of the row's fundamental (the streaming graph); otherwise by the
// quarter of the bands holding the peak (the whole-file graph, as its TorchScript twin does).
void predict(SortformerStandIns::Behaviour behaviour, const float* emb, float* out, bool pitch = true) {
    // Uses nothing but the one row, so an embedding that comes back through the cache or FIFO gets
    // the same probabilities it had in its chunk.
    switch (behaviour) {
        case SortformerStandIns::Behaviour::index:
            for (int s = 0; s < speakers; ++s) out[s] = emb[s];
            return;
        case SortformerStandIns::Behaviour::voice: {
            std::fill(out, out + speakers, 0.02f);
            if (pitch) {
                // A negative cue means that no voice was found, and then every slot stays at 0.02.
                const int voice = voiceCue(emb);
                if (voice >= 0) out[voice] = 0.95f;
                return;
            }
            // A row whose loudest band lies below -5 counts as quiet and activates no slot.
            if (emb[levelIndex] < -5.0f) return;
            // Multiplies before dividing, since the integer quotient of band and melBands alone
            // would always be 0. With four speakers, the second quarter of the bands gives slot 1.
            const int slot = std::clamp(static_cast<int>(emb[cueIndex]) * speakers / melBands, 0, speakers - 1);
            out[slot] = 0.95f;
            return;
        }
        case SortformerStandIns::Behaviour::zeroCost:
            std::fill(out, out + speakers, 0.02f);
            out[0] = 0.95f;
            return;
    }
}

// Builds the chunk's embeddings first, then predicts over cache, FIFO and chunk rows in that
// order, and last writes the outputs under the names the `outputs` setting asks for.
void streamingCall(const SortformerStandIns& s, ScriptedCall& call) {
    startCall(s, s.calls->fetch_add(1));
    const SortformerConfig& c = s.config;
    const int chunkMel = c.chunkMelFrames();
    const int chunkFrames = chunkMel / SortformerConfig::subsamplingFactor;
    const auto& chunk = call.input("chunk");
    // The three lengths are clamped to the configured sizes, so a wrong length input cannot lead
    // to reads past the tensors.
    const int melLength = std::clamp(static_cast<int>(call.input("chunk_lengths")[0]), 0, chunkMel);
    const int cacheLength = std::clamp(static_cast<int>(call.input("spkcache_lengths")[0]), 0, c.spkcacheLen);
    const int fifoLength = std::clamp(static_cast<int>(call.input("fifo_lengths")[0]), 0, c.fifoLen);
    // Rounds up, so a partial group still makes a row: with a factor of 8, 20 mel frames give 3
    // rows and the last averages 4 frames. The rows fit `embs` as long as chunkMelFrames() is a
    // multiple of the factor.
    const int valid = (melLength + SortformerConfig::subsamplingFactor - 1) / SortformerConfig::subsamplingFactor;
    const float* mel = static_cast<const float*>(chunk.dataPointer());

    std::vector<float> embs(static_cast<std::size_t>(chunkFrames) * dims, 0.0f);
    // For zeroCost the embeddings stay zero and the mel frames are never read.
    if (s.behaviour != SortformerStandIns::Behaviour::zeroCost) {
        for (int j = 0; j < valid; ++j) {
            const int first = j * SortformerConfig::subsamplingFactor;
            const int count = std::min(SortformerConfig::subsamplingFactor, melLength - first);
            embed([&](int f, int b) { return mel[static_cast<std::size_t>(first + f) * melBands + static_cast<std::size_t>(b)]; },
                  count, embs.data() + static_cast<std::size_t>(j) * dims);
        }
    }
    const bool tooShort = s.outputs == SortformerStandIns::Outputs::tooShort;
    // Must equal the row count in streamingManifest, because the whole vector is copied into the
    // declared output. In the tooShort case there is room for the chunk rows only, so the cache
    // and FIFO rows are left out.
    const int rows = tooShort ? chunkFrames : c.spkcacheLen + c.fifoLen + chunkFrames;
    std::vector<float> preds(static_cast<std::size_t>(rows) * speakers, 0.0f);
    int row = 0;
    if (!tooShort) {
        const auto& cache = call.input("spkcache");
        const auto& fifo = call.input("fifo");
        const float* cacheData = static_cast<const float*>(cache.dataPointer());
        const float* fifoData = static_cast<const float*>(fifo.dataPointer());
        // `row` runs on through all three loops, so the valid rows are packed without gaps: 10
        // cache rows and 5 FIFO rows put the chunk at row 15, whatever the capacities are. Rows
        // after the last valid one stay zero.
        for (int r = 0; r < cacheLength; ++r, ++row)
            predict(s.behaviour, cacheData + static_cast<std::size_t>(r) * dims, preds.data() + static_cast<std::size_t>(row) * speakers);
        for (int r = 0; r < fifoLength; ++r, ++row)
            predict(s.behaviour, fifoData + static_cast<std::size_t>(r) * dims, preds.data() + static_cast<std::size_t>(row) * speakers);
    }
    for (int j = 0; j < valid; ++j, ++row)
        predict(s.behaviour, embs.data() + static_cast<std::size_t>(j) * dims, preds.data() + static_cast<std::size_t>(row) * speakers);

    const bool plain = s.outputs == SortformerStandIns::Outputs::plain;
    auto predsOut = call.output(plain ? "speaker_preds" : "speaker_preds_out");
    std::copy(preds.begin(), preds.end(), predsOut->data<float>());
    // Only the element type differs here; the manifest declares the same output as float16.
    if (s.outputs == SortformerStandIns::Outputs::float16Embeddings) {
        auto e = call.output("chunk_pre_encoder_embs_out");
        platform::ml::convertFloatToHalf(embs.data(), e->data<platform::ml::Float16>(), embs.size());
    } else {
        auto e = call.output(plain ? "chunk_pre_encoder_embs" : "chunk_pre_encoder_embs_out");
        std::copy(embs.begin(), embs.end(), e->data<float>());
    }
    switch (s.outputs) {
        case SortformerStandIns::Outputs::plain:
            call.output("chunk_pre_encoder_lengths")->data<std::int32_t>()[0] = valid;
            break;
        case SortformerStandIns::Outputs::emptyLengthOut:
            // The array is set directly because it has no elements, and the real length goes out
            // under the other name. A reader has to pass over the empty output to find it.
            call.setOutput("chunk_pre_encoder_lengths_out", MLMultiArray::make({0}, MLMultiArrayDataType::int32));
            call.output("chunk_pre_encoder_lengths")->data<std::int32_t>()[0] = valid;
            break;
        case SortformerStandIns::Outputs::negativeLength:
            // The length alone is wrong in this case; the predictions and embeddings are written
            // as usual.
            call.output("chunk_pre_encoder_lengths_out")->data<std::int32_t>()[0] = -1;
            break;
        // Covers tooShort and float16Embeddings, whose length output is an ordinary one.
        default:
            call.output("chunk_pre_encoder_lengths_out")->data<std::int32_t>()[0] = valid;
    }
}

void offlineCall(const SortformerStandIns& s, ScriptedCall& call) {
    // The index is kept because it also decides the swap below. The counter is shared with the
    // streaming graph, so calls of that graph shift which windows are odd.
    const int index = s.calls->fetch_add(1);
    startCall(s, index);
    constexpr int window = 3072;
    const auto& melIn = call.input("mel");
    const float* mel = static_cast<const float*>(melIn.dataPointer());
    const int length = std::clamp(static_cast<int>(call.input("mel_length")[0]), 0, window);
    // One row for every 8 mel frames, rounded up: a full window of 3072 gives 384. The limit keeps
    // the loop inside the output when offlineOutputFrames is smaller.
    const int frames = std::min((length + 7) / 8, s.offlineOutputFrames);
    auto out = call.output("speaker_preds");
    float* preds = out->data<float>();
    std::vector<float> emb(dims);
    for (int t = 0; t < frames; ++t) {
        // The last group may be short: at a length of 20 the third row starts at frame 16 and
        // averages 4 frames.
        const int first = t * 8;
        const int count = std::min(8, length - first);
        embed([&](int f, int b) { return mel[static_cast<std::size_t>(b) * window + static_cast<std::size_t>(first + f)]; },
              count, emb.data());
        float* row = preds + static_cast<std::size_t>(t) * speakers;
        predict(s.behaviour, emb.data(), row, false);
        // Exchanges the first two speakers in every second call, so slot numbers do not carry over
        // from one window to the next and the caller has to match them up.
        if (s.swap && index % 2 == 1) std::swap(row[0], row[1]);
    }
}

// Describes the streaming graph's tensors in the sizes of the configuration. Every size here is
// relied on by streamingCall, which fills or reads the buffers without asking for their shapes.
platform::ml::MLModelManifest streamingManifest(const SortformerStandIns& s) {
    const SortformerConfig& c = s.config;
    const int chunkFrames = c.chunkMelFrames() / SortformerConfig::subsamplingFactor;
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    using Shape = std::vector<std::int64_t>;
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    main.inputs.emplace_back("chunk", f32, Shape{1, c.chunkMelFrames(), melBands});
    main.inputs.emplace_back("chunk_lengths", i32, Shape{1});
    main.inputs.emplace_back("spkcache", f32, Shape{1, c.spkcacheLen, dims});
    main.inputs.emplace_back("spkcache_lengths", i32, Shape{1});
    main.inputs.emplace_back("fifo", f32, Shape{1, c.fifoLen, dims});
    main.inputs.emplace_back("fifo_lengths", i32, Shape{1});
    const bool plain = s.outputs == SortformerStandIns::Outputs::plain;
    const bool tooShort = s.outputs == SortformerStandIns::Outputs::tooShort;
    const int rows = tooShort ? chunkFrames : c.spkcacheLen + c.fifoLen + chunkFrames;
    main.outputs.emplace_back(plain ? "speaker_preds" : "speaker_preds_out", f32, Shape{1, rows, speakers});
    // The name follows the same plain or "_out" choice as in streamingCall; a mismatch would make
    // the script ask for an undeclared output.
    main.outputs.emplace_back(plain ? "chunk_pre_encoder_embs" : "chunk_pre_encoder_embs_out",
                              s.outputs == SortformerStandIns::Outputs::float16Embeddings ? MLMultiArrayDataType::float16 : f32,
                              Shape{1, chunkFrames, dims});
    if (s.outputs == SortformerStandIns::Outputs::emptyLengthOut) {
        // The dimension is left open with -1 because the script hands back zero elements here. The
        // second output carries the true length.
        main.outputs.emplace_back("chunk_pre_encoder_lengths_out", i32, Shape{-1});
        main.outputs.emplace_back("chunk_pre_encoder_lengths", i32, Shape{1});
    } else {
        main.outputs.emplace_back(plain ? "chunk_pre_encoder_lengths" : "chunk_pre_encoder_lengths_out", i32, Shape{1});
    }
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = s.streamingScript();
    manifest.functions = {main};
    // Metadata given explicitly wins over the set generated from the configuration. With neither,
    // the manifest carries none, so a reader's handling of a model without metadata can be tested.
    if (s.metadata) {
        manifest.creatorDefinedMetadata = *s.metadata;
    } else if (s.withMetadata) {
        manifest.creatorDefinedMetadata = std::map<std::string, std::string>{
            {"chunk_len", std::to_string(c.chunkLen)},
            {"chunk_left_context", std::to_string(c.chunkLeftContext)},
            {"chunk_right_context", std::to_string(c.chunkRightContext)},
            {"fifo_len", std::to_string(c.fifoLen)},
            {"spkcache_len", std::to_string(c.spkcacheLen)},
        };
    }
    return manifest;
}

platform::ml::MLModelManifest offlineManifest(const SortformerStandIns& s) {
    using Shape = std::vector<std::int64_t>;
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    // The 3072 frames are the `window` by which offlineCall steps from band to band, so the two
    // numbers must stay equal.
    main.inputs.emplace_back("mel", MLMultiArrayDataType::float32, Shape{1, melBands, 3072});
    main.inputs.emplace_back("mel_length", MLMultiArrayDataType::int32, Shape{1});
    main.outputs.emplace_back("speaker_preds", MLMultiArrayDataType::float32, Shape{1, s.offlineOutputFrames, speakers});
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = s.offlineScript();
    manifest.functions = {main};
    return manifest;
}

// The compiled form is left to the manifest's own writer. The package form is a folder with just
// the manifest's JSON in it, and it throws when that file cannot be opened.
void write(const platform::ml::MLModelManifest& manifest, const fs::path& folder, bool package) {
    if (!package) {
        manifest.writeCompiledModel(folder);
        return;
    }
    fs::create_directories(folder);
    std::FILE* f = std::fopen((folder / platform::ml::MLModelManifest::fileName).c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + folder.string());
    const std::string json = manifest.toJson();
    std::fwrite(json.data(), 1, json.size(), f);
    std::fclose(f);
}

}  // namespace

void SortformerStandIns::registerAll() const {
    // The scripts hold a shared copy, so they outlive this object and ignore later changes to its
    // settings, while calls are still counted in the common counter. The names registered here are
    // the ones the manifests store.
    const auto self = std::make_shared<const SortformerStandIns>(*this);
    platform::ml::registerScriptedModel(streamingScript(), [self](ScriptedCall& c) { streamingCall(*self, c); });
    platform::ml::registerScriptedModel(offlineScript(), [self](ScriptedCall& c) { offlineCall(*self, c); });
}

void SortformerStandIns::writeStreaming(const fs::path& folder, bool package) const {
    write(streamingManifest(*this), folder, package);
}

void SortformerStandIns::writeOffline(const fs::path& folder, bool package) const {
    write(offlineManifest(*this), folder, package);
}

void SortformerStandIns::writeRepository(const fs::path& hubRoot) const {
    const fs::path repo = hubRoot / repoId;
    using Precision = SortformerConfig::ModelPrecision;
    // Sizes that match no known variant are stored under the fastV2_1 file name, but the manifest
    // inside still carries the configuration's own sizes.
    const auto variant = config.modelVariant().value_or(SortformerConfig::Variant::fastV2_1);
    // Both precisions get the same contents; they differ only in the bundle's name, so a test can
    // ask for either.
    for (const Precision precision : {Precision(Precision::fp16), Precision(Precision::palettized)}) {
        writeStreaming(repo / variant.fileName(precision));
        writeOffline(repo / ModelNames::Sortformer::offlineBundle(precision));
    }
}

// A negative slot gives silence and one above 3 is treated as 3. Slots 2 and 3 share the 310 Hz
// fundamental and differ only in their tone, so pitch alone cannot tell them apart.
std::vector<float> sortformerVoice(int slot, std::size_t samples, float amplitude) {
    std::vector<float> out(samples, 0.0f);
    if (slot < 0) return out;
    // A buzz of falling harmonics below 800 Hz (the first quarter of the bands) at a pitch in the
    // middle of the slot's pitch band, under a louder tone above 800 Hz that puts the band peak in
    // the slot's quarter for slots 1 to 3.
    static constexpr double fundamentals[] = {100.0, 160.0, 310.0, 310.0};
    static constexpr double tones[] = {0.0, 1200.0, 3000.0, 5500.0};
    const int k = std::clamp(slot, 0, 3);
    const double f0 = fundamentals[k], hz = tones[k];
    // Truncation keeps every harmonic at or below 800 Hz: 8 of them at 100 Hz, 5 at 160 Hz and 2
    // at 310 Hz.
    const int harmonics = static_cast<int>(800.0 / f0);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        double buzz = 0;
        for (int h = 1; h <= harmonics; ++h) buzz += std::sin(2.0 * M_PI * f0 * h * t) / h;
        const double tone = hz > 0 ? std::sin(2.0 * M_PI * hz * t) : 0.0;
        // The harmonics weigh 1/h, which adds up to about 2.72 for eight of them, so dividing by
        // 2.5 brings the buzz to roughly the range of a single sine. Slot 0 has no tone and uses
        // the buzz at full strength.
        out[i] = amplitude * static_cast<float>(hz > 0 ? 0.6 * tone + 0.4 * buzz / 2.5 : buzz / 2.5);
    }
    return out;
}

}  // namespace vocalith::testkit
