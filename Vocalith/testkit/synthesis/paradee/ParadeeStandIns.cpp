/*
 * Scripts a text model that encodes token ids into its outputs, and an acoustic model that turns
 * those values, as the host expanded them to frames, into audio that shows whether they arrived
 * aligned. The recorder is captured by reference and must outlive every call of the registered
 * scripts. The scripts read its faults anew on each call, while writeParadeeBundles declares types
 * and shapes from the faults it is given, so the two must agree. Prefixes must match as well.
 */
#include "Vocalith/testkit/synthesis/paradee/ParadeeStandIns.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr std::int64_t prosody = 224, text = 512, samplesPerFrame = 600;
constexpr auto f32 = MLMultiArrayDataType::float32;

// An array of the shape whose rows (all axes but the last) are `gap` elements apart beyond their
// length and whose columns are `step` elements apart: a layout the reader must follow by strides.
std::shared_ptr<MLMultiArray> strided(std::vector<std::int64_t> shape, MLMultiArrayDataType type, std::int64_t gap,
                                      std::int64_t step) {
    const std::int64_t columns = shape.back();
    std::vector<std::int64_t> strides(shape.size());
    // For shape [1, 224, 5] with gap 3 and step 1, rows start 5 + 3 = 8 elements apart, the
    // strides are [1792, 8, 1] and the storage holds 1792 elements.
    std::int64_t stride = columns * step + gap;
    strides.back() = step;
    // The signed index lets a one-axis shape, as flat audio has, skip the loop: it starts at -1.
    for (auto axis = static_cast<std::ptrdiff_t>(shape.size()) - 2; axis >= 0; --axis) {
        strides[axis] = stride;
        stride *= shape[axis];
    }
    auto storage = MLMultiArray::make({stride}, type);  // keeps the memory; the view below reads it
    return MLMultiArray::makeView(storage, 0, std::move(shape), std::move(strides));
}

std::shared_ptr<MLMultiArray> output(ScriptedCall& call, const std::string& name, std::vector<std::int64_t> shape,
                                     MLMultiArrayDataType type, bool padded, std::int64_t step = 1) {
    // The step matters only for padded arrays; the others are made from the shape alone.
    auto array = padded ? strided(shape, type, 3, step) : MLMultiArray::make(shape, type);
    call.setOutput(name, array);
    return array;
}

}  // namespace

float paradeeStandInDuration(std::int32_t id) {
    // The remainder of a negative id is negative in C++, so 7 is added before reducing again.
    // Results run from 0.5 to 3.5: id 9 gives 1.5 and id -1 gives 3.5.
    return static_cast<float>(((id % 7) + 7) % 7 + 1) * 0.5f;
}

void ParadeeRecorder::recordIds(std::vector<std::int32_t> ids) {
    std::lock_guard lock(mutex_);
    textCalls_.push_back(std::move(ids));
}

std::vector<std::vector<std::int32_t>> ParadeeRecorder::textCalls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while scripts go on recording.
    return textCalls_;
}

void ParadeeRecorder::clear() {
    std::lock_guard lock(mutex_);
    textCalls_.clear();
    acousticCalls_ = 0;
}

void registerParadeeScripts(const std::string& prefix, ParadeeRecorder& r) {
    platform::ml::registerScriptedModel(prefix + "-ParadeeText", [&r](ScriptedCall& call) {
        const MLMultiArray& input = call.input("input_ids");
        const std::int64_t tokens = input.shape().at(1);
        std::vector<std::int32_t> ids(static_cast<std::size_t>(tokens));
        for (std::int64_t j = 0; j < tokens; ++j) ids[j] = static_cast<std::int32_t>(input[j]);
        // Recorded before the fault below, so a call that fails still shows up in the recorder.
        if (!r.zeroCost) r.recordIds(ids);
        if (r.faults.textFails) throw std::runtime_error("stand-in ParadeeText fails");
        const auto& f = r.faults;
        auto duration = output(call, "duration", {1, tokens}, f.durationType, false);
        const std::int64_t columns = f.extraDColumn ? tokens + 1 : tokens;
        auto d = output(call, "d", {1, prosody, columns}, f32, f.paddedStrides);
        auto asr = output(call, "asr_tok", {1, text, tokens}, f32, f.paddedStrides);
        // Given durations win even in zero-cost mode and repeat when there are fewer than tokens:
        // two values over five tokens give a, b, a, b, a.
        for (std::int64_t j = 0; j < tokens; ++j)
            duration->setValue(j, !f.durations.empty() ? f.durations[j % f.durations.size()]
                                  : r.zeroCost         ? 1.0f
                                                       : paradeeStandInDuration(ids[j]));
        // Durations are already filled at this point, since the host needs them for its frame
        // count; only the two feature arrays stay unfilled.
        if (r.zeroCost) return;
        // Each element names its row and token: id 42 in row 223 gives 223042. The extra column,
        // when present, holds 1000 c alone.
        for (std::int64_t c = 0; c < prosody; ++c)
            for (std::int64_t j = 0; j < columns; ++j)
                d->setValue({0, c, j}, (j < tokens ? ids[j] : 0) + 1000.0 * c);
        // The added half tells these values from those of "d" at the same row and token.
        for (std::int64_t c = 0; c < text; ++c)
            for (std::int64_t j = 0; j < tokens; ++j) asr->setValue({0, c, j}, ids[j] + 1000.0 * c + 0.5);
    });
    platform::ml::registerScriptedModel(prefix + "-ParadeeAcoustic", [&r](ScriptedCall& call) {
        const auto& f = r.faults;
        const MLMultiArray& en = call.input("en");
        const MLMultiArray& asr = call.input("asr");
        const MLMultiArray& noise = call.input("noise");
        const std::int64_t frames = en.shape().at(2);
        const std::int64_t samples = f.shortAudio ? noise.count() - 1 : noise.count();
        std::vector<std::int64_t> shape = f.flatAudio ? std::vector<std::int64_t>{samples}
                                                      : std::vector<std::int64_t>{1, samples};
        auto audio = output(call, "audio", shape, f.audioType, f.paddedStrides, 2);
        r.countAcoustic();
        if (!r.zeroCost) {
            const float* enData = en.data<float>();
            const float* asrData = asr.data<float>();
            const float* noiseData = noise.data<float>();
            for (std::int64_t n = 0; n < samples; ++n) {
                // Sample 1300 belongs to frame 2. The minimum keeps samples beyond the last whole
                // frame on the last frame.
                const std::int64_t frame = std::min(n / samplesPerFrame, frames - 1);
                // Zero when both inputs hold the same token at this frame: for id 42, 511042.5 -
                // 223042 - 288000.5 = 0. With token 43 in "asr" instead it is 1. The indices use
                // the last row of each input and need contiguous arrays with equal frame counts.
                const float tail = asrData[511 * frames + frame] - enData[223 * frames + frame] - 288000.5f;
                // Row 0 of "en" is the plain id, so token 42 shifts the noise by 0.042.
                audio->setValue(n, (noiseData[n] + enData[frame] / 1000.0f) + tail);
            }
        }
        // Runs after the audio is written, in zero-cost mode too.
        if (r.onAcoustic) r.onAcoustic();
    });
}

void writeParadeeBundles(const fs::path& folder, const std::string& prefix, const ParadeeStandInFaults& faults) {
    using Spec = MLFeatureSpec;
    // The -1 axes are left open because the scripts size their outputs from the inputs of each
    // call.
    platform::ml::writeScriptedModel(folder / "ParadeeText.mlmodelc", prefix + "-ParadeeText",
                                     {Spec("input_ids", MLMultiArrayDataType::int32, {1, -1})},
                                     {Spec("duration", faults.durationType, {1, -1}), Spec("d", f32, {1, prosody, -1}),
                                      Spec("asr_tok", f32, {1, text, -1})});
    platform::ml::writeScriptedModel(
        folder / "ParadeeAcoustic.mlmodelc", prefix + "-ParadeeAcoustic",
        {Spec("en", f32, {1, prosody, -1}), Spec("asr", f32, {1, text, -1}), Spec("noise", f32, {1, 1, -1})},
        {Spec("audio", faults.audioType, faults.flatAudio ? std::vector<std::int64_t>{-1} : std::vector<std::int64_t>{1, -1})});
    test::writeKokoroStandInVocab(folder, KokoroAneVariant::english);
}

}  // namespace vocalith::testkit
