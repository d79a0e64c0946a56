/*
 * Plays a streaming diarization model one step at a time and writes the bundles that describe it.
 * Each call passes startStep, which checks, counts and may fail or delay it, and then one of three
 * step functions. Apart from the shared call counter, what a step knows of earlier ones arrives in
 * its state inputs, so the caller must feed every "_new" output back and begin with zeros.
 * metadata() sets the sizes for both the scripts and the bundle, so registerAll and writeBundle
 * have to run with the same settings.
 */
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/lseend/LSEENDFeatureProvider.h"
#include "Vocalith/testkit/diarization/VoiceCue.h"
#include "platform/ml/MLModelManifest.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

// The same names, with "_new" added for the outputs, are declared with their shapes in
// writeBundle; the two lists must match.
const char* const stateNames[] = {"enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"};

// A mask of the wrong size throws before the call is counted. An injected failure comes after the
// count, so a retry gets the next index and passes. Both happen before an output is touched.
void startStep(const LSEENDStandIns& s, const LSEENDMetadata& m, ScriptedCall& call) {
    if (call.input("valid_mask").count() != m.chunkSize) throw std::runtime_error("valid_mask has the wrong size");
    const int index = s.calls->fetch_add(1);
    if (index == s.failAtCall) throw std::runtime_error("injected failure of step " + std::to_string(index));
    busyWait(std::chrono::microseconds(s.stepMicroseconds));
}

void indexStep(const LSEENDMetadata& m, ScriptedCall& call) {
    const double step = call.input("enc_scale")[0];
    const auto& mask = call.input("valid_mask");
    const auto& features = call.input("features");
    auto probs = call.output("probs");
    for (std::int64_t c = 0; c < m.chunkSize; ++c) {
        // With a chunk of 5, step 2 and c = 3 give absolute frame 13, and its first mel row is 12
        // + 3 × 10 = 42.
        probs->setValue({0, c, 0}, step * m.chunkSize + static_cast<double>(c));
        probs->setValue({0, c, 1}, mask[c]);
        probs->setValue({0, c, 2}, features.value({0, m.contextSize + c * m.subsampling, 0}));
    }
    for (const char* name : stateNames) {
        const auto& in = call.input(name);
        auto out = call.output(std::string(name) + "_new");
        for (std::int64_t i = 0; i < in.count(); ++i) out->setValue(i, in[i] + 1.0);
    }
}

constexpr int voiceBands = 128;
constexpr float quietNepers = 7.5f;

// Power gain, in nepers, of the 0.97 pre-emphasis the voice cue was tuned with, at each band's
// centre on the Slaney scale of 128 bands from 0 to 8000 Hz.
const std::vector<float>& preEmphasisGain() {
    // Built once, on first use, and shared by all later steps.
    static const std::vector<float> gain = [] {
        const double step = std::log(6.4) / 27.0, top = 15.0 + std::log(8.0) / step;
        std::vector<float> g(voiceBands);
        for (int b = 0; b < voiceBands; ++b) {
            const double mel = (b + 1) * top / 129.0;
            const double hz = mel < 15.0 ? mel * 200.0 / 3.0 : 1000.0 * std::exp((mel - 15.0) * step);
            const double w = 2.0 * M_PI * hz / 16000.0;
            // 1.94 is twice 0.97 and 0.9409 its square, so this is the log of the filter's squared
            // magnitude. The argument never falls below 0.03 squared, which keeps the log finite.
            g[static_cast<std::size_t>(b)] = static_cast<float>(std::log(1.0 - 1.94 * std::cos(w) + 0.9409));
        }
        return g;
    }();
    return gain;
}

// Rebuilds relative mel levels from mean-normalised input, picks a cue for each output frame and
// delays the cues by convDelay. It needs 128 mel bands and a cache of at least 257 values, which
// metadata() provides for this behaviour with 2 × 3 × 64 = 384.
void voiceStep(const LSEENDMetadata& m, ScriptedCall& call) {
    const auto step = static_cast<std::int64_t>(call.input("enc_scale")[0]);
    const auto& features = call.input("features");
    const auto& meanIn = call.input("enc_conv_cache");
    const auto& cuesIn = call.input("cnn_window");
    const std::int64_t rowsPerStep = std::int64_t{m.chunkSize} * m.subsampling;

    // The first frame's own level is lost to the normalisation (it is its own mean); every later
    // frame t adds y_t / (t - 1) to the mean, which gives each frame relative to the first.
    std::vector<double> mean(voiceBands), sum(voiceBands), quiet(voiceBands);
    // Cache layout: 128 values of mean drift, then 128 of the quiet spectrum, then the number of
    // quiet frames. The write at the end uses the same order.
    for (int b = 0; b < voiceBands; ++b) {
        mean[static_cast<std::size_t>(b)] = meanIn[b];
        quiet[static_cast<std::size_t>(b)] = meanIn[voiceBands + b];
    }
    double quietFrames = meanIn[2 * voiceBands];
    // Carried cues come first, new ones after them. With a chunk of 5 and a delay of 2, slots 0 to
    // 4 are output now and slots 5 and 6 are saved for the next step.
    std::vector<int> cues(static_cast<std::size_t>(m.convDelay + m.chunkSize));
    for (int d = 0; d < m.convDelay; ++d) cues[static_cast<std::size_t>(d)] = static_cast<int>(cuesIn[d]) - 1;
    const auto& gain = preEmphasisGain();
    std::vector<float> frame(voiceBands);
    for (int c = 0; c < m.chunkSize; ++c) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int j = 0; j < m.subsampling; ++j) {
            const std::int64_t row = m.contextSize + std::int64_t{c} * m.subsampling + j;
            // Number of the mel row since the start of the stream, counted from 1 and without the
            // leading context: with 50 rows per step, the first row of step 1 is 51.
            const std::int64_t t = step * rowsPerStep + row - m.contextSize + 1;
            for (std::size_t b = 0; b < voiceBands; ++b) {
                const double y = features.value({0, row, static_cast<std::int64_t>(b)});
                // Levels 4 and then 6 have a running mean of 5 at the second row, so y is 1; the
                // drift becomes 1 and y plus drift gives 2, the true rise over the first row.
                // Starting at t = 2 also avoids a division by zero.
                if (t >= 2) mean[b] += y / static_cast<double>(t - 1);
                sum[b] += y + mean[b];
            }
        }
        float lowMax = -1e30f;
        for (std::size_t b = 0; b < voiceBands; ++b) {
            frame[b] = static_cast<float>(sum[b] / m.subsampling / LSEENDFeatureProvider::log10Scale);
            // Bands 1 to 42 have their centres between about 47 and 1006 Hz; loudness above that
            // does not count against quiet.
            if (b >= 1 && b < 43) lowMax = std::max(lowMax, frame[b]);
        }
        const bool isQuiet = lowMax <= quietNepers;
        if (isQuiet) {
            // The count goes up before the division, so the first quiet frame becomes the mean
            // itself. Until there is one, the quiet spectrum is zero and levels stay relative to
            // the first row.
            quietFrames += 1;
            for (std::size_t b = 0; b < voiceBands; ++b) quiet[b] += (frame[b] - quiet[b]) / quietFrames;
        }
        // The first frame's own spectrum is a single noisy frame: measured against the mean of
        // the quiet frames (the noise floor) instead, bands compare as they do in absolute terms.
        for (std::size_t b = 0; b < voiceBands; ++b)
            frame[b] = static_cast<float>(frame[b] - quiet[b]) + gain[b];
        cues[static_cast<std::size_t>(m.convDelay + c)] = isQuiet ? -1 : voiceCue(frame.data());
    }

    auto probs = call.output("probs");
    // A cue of -1 equals no slot, so a quiet frame gets 0.02 throughout.
    for (std::int64_t c = 0; c < m.chunkSize; ++c)
        for (std::int64_t k = 0; k < m.maxSpeakers; ++k)
            probs->setValue({0, c, k}, cues[static_cast<std::size_t>(c)] == k ? 0.95 : 0.02);
    auto meanOut = call.output("enc_conv_cache_new");
    for (std::int64_t i = 0; i < meanOut->count(); ++i)
        meanOut->setValue(i, i < voiceBands       ? mean[static_cast<std::size_t>(i)]
                             : i < 2 * voiceBands ? quiet[static_cast<std::size_t>(i - voiceBands)]
                             : i == 2 * voiceBands ? quietFrames
                                                   : 0.0);
    auto cuesOut = call.output("cnn_window_new");
    for (std::int64_t i = 0; i < cuesOut->count(); ++i)
        cuesOut->setValue(i, i < m.convDelay ? cues[static_cast<std::size_t>(m.chunkSize + i)] + 1 : 0);
    // enc_scale has to go up here because the next step reads its number from it; a lost increment
    // would repeat the row numbers and distort the drift.
    for (const char* name : {"enc_kv", "enc_scale", "dec_kv", "dec_scale"}) {
        const auto& in = call.input(name);
        auto out = call.output(std::string(name) + "_new");
        for (std::int64_t i = 0; i < in.count(); ++i) out->setValue(i, in[i] + 1.0);
    }
}

// Slot 0 always speaks; the state outputs are handed back unwritten.
void zeroCostStep(const LSEENDMetadata& m, ScriptedCall& call) {
    // Writes through the raw pointer to keep the cost low. The strides are needed because rows may
    // be padded, and the float pointer relies on "probs" being declared float32.
    auto probs = call.output("probs");
    float* p = probs->data<float>();
    const auto& stride = probs->strides();
    for (std::int64_t c = 0; c < m.chunkSize; ++c)
        for (std::int64_t k = 0; k < m.maxSpeakers; ++k) p[c * stride[1] + k * stride[2]] = k == 0 ? 0.95f : 0.02f;
    for (const char* name : stateNames) call.output(std::string(name) + "_new");
}

}  // namespace

// The values depend on each other: 10 rows of 160 samples at 16000 Hz make the 0.1 s frame.
// maxSpeakers is the width of "probs", while maxNspks only sizes "dec_kv".
LSEENDMetadata LSEENDStandIns::metadata() const {
    LSEENDMetadata m;
    m.chunkSize = chunkSize;
    m.frameDurationSeconds = 0.1f;
    m.maxSpeakers = 3;
    m.sampleRate = 16000;
    m.maxNspks = 4;
    m.hopLength = 160;
    m.winLength = 400;
    m.nMels = behaviour == Behaviour::voice ? 128 : 16;
    m.contextSize = 12;
    m.subsampling = 10;
    m.convDelay = convDelay;
    m.nUnits = behaviour == Behaviour::voice ? 64 : 8;
    m.nHeads = 2;
    m.encNLayers = 2;
    m.decNLayers = 1;
    m.convKernelSize = 3;
    return m;
}

// Settings and metadata are captured by value, so later field changes need a new registration; the
// call counter stays shared through its pointer.
void LSEENDStandIns::registerAll() const {
    const auto self = std::make_shared<const LSEENDStandIns>(*this);
    const auto m = metadata();
    platform::ml::registerScriptedModel(prefix + "-index", [self, m](ScriptedCall& c) {
        startStep(*self, m, c);
        switch (self->behaviour) {
            case Behaviour::index: return indexStep(m, c);
            case Behaviour::voice: return voiceStep(m, c);
            case Behaviour::zeroCost: return zeroCostStep(m, c);
        }
    });
}

// Shapes come from metadata() even when `config` is given, so a test can supply a text that is
// broken or contradicts the graph.
void LSEENDStandIns::writeBundle(const fs::path& folder, const std::string* config) const {
    const auto m = metadata();
    const std::int64_t h = m.headDim();
    const auto f32 = MLMultiArrayDataType::float32;
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> states{
        {"enc_kv", {m.encNLayers, 1, m.nHeads, h, h}},
        {"enc_scale", {m.encNLayers, 1}},
        {"enc_conv_cache", {m.encNLayers, 1, m.convKernelSize, m.nUnits}},
        {"cnn_window", {1, m.nUnits, 2 * m.convDelay}},
        {"dec_kv", {m.decNLayers, m.maxNspks, m.nHeads, h, h}},
        {"dec_scale", {m.decNLayers, 1}},
    };
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    main.inputs.emplace_back("features", f32, std::vector<std::int64_t>{1, m.melFrames(), m.nMels});
    main.inputs.emplace_back("valid_mask", f32, std::vector<std::int64_t>{m.chunkSize});
    main.outputs.emplace_back("probs", f32, std::vector<std::int64_t>{1, m.chunkSize, m.maxSpeakers});
    for (const auto& [name, shape] : states) {
        main.inputs.emplace_back(name, f32, shape);
        main.outputs.emplace_back(name + "_new", f32, shape);
    }
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    // Must equal the name used in registerAll, or the bundle will not lead to this script.
    manifest.script = prefix + "-index";
    manifest.functions = {main};
    const std::string text = config ? *config : m.toJson().dump();
    if (!text.empty()) manifest.creatorDefinedMetadata = std::map<std::string, std::string>{{"config", text}};
    manifest.writeCompiledModel(folder);
}

// Both bundles get the same graph, script and chunkSize; only their paths differ.
void LSEENDStandIns::writeRepository(const fs::path& hubRoot) const {
    const fs::path repo = hubRoot / repoId;
    writeBundle(repo / bundlePath);
    writeBundle(repo / "optimized/dih3/200ms/ls_eend_dih3_200ms.mlmodelc");
}

}  // namespace vocalith::testkit
