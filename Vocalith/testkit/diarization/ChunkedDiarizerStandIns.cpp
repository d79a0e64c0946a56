/*
 * Plays the two models of a chunked diarizer with small scripted functions, so tests can run it on
 * known voices or on inputs that can be read back from the outputs. registerAll puts the scripts
 * under names built from the prefix; writeRepository writes model folders that point at those same
 * names, and load writes the folders and then opens them. Registration is a separate step that
 * load does not do. The scripts work on a copy of the settings but share the call counters with
 * the object that registered them.
 */
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;
using Behaviour = ChunkedDiarizerStandIns::Behaviour;

namespace {

constexpr auto kFloat32 = MLMultiArrayDataType::float32;
constexpr std::int64_t kChunkWindow = 160000;
constexpr int kPowersetClasses = 7, kEchoVoices = 64;

// Middle sample of a frame when the window is cut into `frames` equal parts: of 589, frame 0 gives
// 135 and frame 588 gives 159864, so a frame in range stays inside the window. Segmentation and
// embedding both use it, so they read the same sample when their frame counts agree.
std::int64_t centreOf(std::int64_t frame, std::int64_t frames) {
    return static_cast<std::int64_t>((static_cast<double>(frame) + 0.5) * static_cast<double>(kChunkWindow) / static_cast<double>(frames));
}

// Rounds because a float such as 1.23 is not exact: times 100 it can land just under 123, and
// truncation would then change the class digit.
long echoCode(const MLMultiArray& waveform, std::int64_t index) { return std::lround(waveform.value(index) * 100.0); }

void echoSegmentation(const ChunkedDiarizerStandIns& s, ScriptedCall& call) {
    ++s.calls->segmentation;
    const auto& audio = call.input("audio");
    if (s.frames == 0) {
        call.setOutput("segments", MLMultiArray::make({1, 0, kPowersetClasses}, kFloat32));
        return;
    }
    auto out = call.output("segments", {1, s.frames, kPowersetClasses});
    for (std::int64_t f = 0; f < s.frames; ++f) {
        // Negative samples count as code 0, and last digits 7 to 9 fall to class 6, which keeps
        // the index within the seven classes: a sample of 0.48 gives code 48 and class 6.
        const long code = std::max(0L, echoCode(audio, centreOf(f, s.frames)));
        out->setValue({0, f, std::min<long>(code % 10, kPowersetClasses - 1)}, 1.0);
    }
}

// Row 0 of the mask with its real strides.
float maskAt(const MLMultiArray& mask, std::int64_t row, std::int64_t f) { return static_cast<float>(mask.value({row, f})); }

// Adds its voice counts into `e`, which must come in zeroed and hold at least 128 values, as the
// counts reach e[127]. The mask needs three rows.
void echoEmbedding(const MLMultiArray& waveform, const MLMultiArray& mask, float* e) {
    const std::int64_t F = mask.shape()[1];
    double sum = 0, others = 0;
    std::int64_t first = -1, last = -1;
    for (std::int64_t f = 0; f < F; ++f) {
        const float m = maskAt(mask, 0, f);
        sum += m;
        others += maskAt(mask, 1, f) + maskAt(mask, 2, f);
        if (m != 0) {
            if (first < 0) first = f;
            last = f;
        }
        // A mask value between 0 and 0.5 moves the sum and the first and last positions but earns
        // no voice count. Code 123 belongs to voice 12; voices from 64 up are dropped.
        if (m >= 0.5f) {
            const long voice = std::max(0L, echoCode(waveform, centreOf(f, F))) / 10;
            if (voice < kEchoVoices) e[64 + voice] += 1000.0f;
        }
    }
    e[0] = static_cast<float>(sum);
    e[1] = static_cast<float>(first);
    e[2] = static_cast<float>(last);
    const std::int64_t offsets[] = {0, 1, 47999, 48000, 100000, 159999};
    for (int i = 0; i < 6; ++i) e[3 + i] = static_cast<float>(waveform.value({0, offsets[i]}));
    e[9] = static_cast<float>(waveform.value({1, 0}));
    e[10] = static_cast<float>(waveform.value({2, 0}));
    e[11] = static_cast<float>(others);
    e[12] = static_cast<float>(F);
}

// Each masked frame with a pitch adds a bell curve with a sigma of four bins to 256 bins spaced
// evenly in log pitch from 50 to 500 Hz. A pitch of 158 Hz lands near bin 127 and an octave spans
// about 77 bins. The samples are copied first because standInFrameVoice takes plain contiguous
// floats.
void pitchEmbedding(const ChunkedDiarizerStandIns& s, const MLMultiArray& waveform, const MLMultiArray& mask, float* e) {
    const std::int64_t F = mask.shape()[1];
    std::vector<float> row(static_cast<std::size_t>(kChunkWindow));
    for (std::int64_t i = 0; i < kChunkWindow; ++i) row[static_cast<std::size_t>(i)] = static_cast<float>(waveform.value({0, i}));
    std::vector<double> histogram(256, 0.0);
    const double lo = std::log(50.0), hi = std::log(500.0);
    for (std::int64_t f = 0; f < F; ++f) {
        const float m = maskAt(mask, 0, f);
        if (m < 0.5f) continue;
        const auto v = standInFrameVoice(row.data(), static_cast<int>(kChunkWindow), static_cast<int>(centreOf(f, F)), s.energyThreshold);
        if (v.pitch <= 0) continue;
        const double position = (std::log(v.pitch) - lo) / (hi - lo) * 255;
        for (int i = 0; i < 256; ++i) histogram[i] += m * std::exp(-0.5 * std::pow((i - position) / 4.0, 2));
    }
    double norm = 0;
    for (double h : histogram) norm += h * h;
    norm = std::sqrt(norm);
    // Both branches give a vector of length 1: with no voiced frame, the squares of 256 values of
    // 1/16 add up to 1.
    for (int i = 0; i < 256; ++i) e[i] = norm > 0 ? static_cast<float>(histogram[i] / norm) : 1.0f / 16;
}

void embeddingScript(const ChunkedDiarizerStandIns& s, ScriptedCall& call) {
    // Compares the count from before the increment, so a failing call still uses up its index and
    // the next one goes through.
    if (s.calls->embedding++ == s.failEmbeddingAtCall) throw std::runtime_error("embedding stand-in fails as asked");
    const auto& waveform = call.input("waveform");
    const auto& mask = call.input("mask");
    auto out = call.output("embedding", {s.embeddingValues == 256 ? 3 : 1, s.embeddingValues});
    // Holds 256 values even for a smaller embedding, because the fill functions write fixed
    // positions. Only the first embeddingValues are copied out, to row 0.
    std::vector<float> e(std::max(256, s.embeddingValues), 0.0f);
    switch (s.behaviour) {
        case Behaviour::echo: echoEmbedding(waveform, mask, e.data()); break;
        case Behaviour::pitch: pitchEmbedding(s, waveform, mask, e.data()); break;
        case Behaviour::zeroCost: {
            const std::int64_t F = mask.shape()[1];
            double sum = 0, centre = 0;
            for (std::int64_t f = 0; f < F; ++f) {
                sum += maskAt(mask, 0, f);
                centre += maskAt(mask, 0, f) * static_cast<double>(f);
            }
            // Compares the mask's weighted centre with the middle: of 589 frames, a mask over 0 to
            // 293 centres on 146.5 and picks 0, one over 295 to 588 centres on 441.5 and picks 1.
            // An empty mask picks 0 without dividing.
            e[sum > 0 && centre / sum >= static_cast<double>(F) / 2 ? 1 : 0] = 1.0f;
            break;
        }
    }
    for (int i = 0; i < s.embeddingValues; ++i) out->setValue({0, i}, e[static_cast<std::size_t>(i)]);
}

// The extra "-offline" keeps the names registered for this helper apart from the ones registered
// here.
OfflineDiarizerStandIns segmentationStandIns(const ChunkedDiarizerStandIns& s) {
    OfflineDiarizerStandIns o;
    o.prefix = s.prefix + "-offline";
    o.behaviour = s.behaviour == Behaviour::zeroCost ? OfflineDiarizerStandIns::Behaviour::zeroCost
                                                     : OfflineDiarizerStandIns::Behaviour::pitch;
    o.segmentationFrames = s.frames;
    o.pitchBands = s.pitchBands;
    o.energyThreshold = s.energyThreshold;
    return o;
}

}  // namespace

// The scripts hold a snapshot: a field changed afterwards has no effect until registerAll runs
// again. The copied `calls` pointer still leads to the same counters.
void ChunkedDiarizerStandIns::registerAll() const {
    const auto self = std::make_shared<ChunkedDiarizerStandIns>(*this);
    // Pitch and zero-cost segmentation are the offline stand-in's; echo is this one's own.
    segmentationStandIns(*this).registerAll();
    platform::ml::registerScriptedModel(prefix + "-segmentation", [self](ScriptedCall& c) { echoSegmentation(*self, c); });
    platform::ml::registerScriptedModel(prefix + "-embedding", [self](ScriptedCall& c) { embeddingScript(*self, c); });
}

void ChunkedDiarizerStandIns::writeRepository(const fs::path& folder) const {
    fs::create_directories(folder);
    const std::string segmentation =
        behaviour == Behaviour::echo ? prefix + "-segmentation" : segmentationStandIns(*this).prefix + "-segmentation";
    // Declares declaredFrames while the script gives `frames`, so a test can make the description
    // and the actual output disagree.
    writeScriptedModelFolder(folder / "pyannote_segmentation.mlmodelc", segmentation, {{"audio", kFloat32, {1, 1, kChunkWindow}}},
                             {{"segments", kFloat32, {1, declaredFrames, kPowersetClasses}}});
    // The embedding shape follows the same rule as in embeddingScript; change both together.
    writeScriptedModelFolder(folder / "wespeaker_v2.mlmodelc", prefix + "-embedding",
                             {{"waveform", kFloat32, {3, kChunkWindow}}, {"mask", kFloat32, {3, frames > 0 ? frames : -1}}},
                             {{"embedding", kFloat32, {embeddingValues == 256 ? 3 : 1, embeddingValues}}});
}

DiarizerModels ChunkedDiarizerStandIns::load(const fs::path& folder) const {
    writeRepository(folder);
    return DiarizerModels::load(folder / "pyannote_segmentation.mlmodelc", folder / "wespeaker_v2.mlmodelc");
}

}  // namespace vocalith::testkit
