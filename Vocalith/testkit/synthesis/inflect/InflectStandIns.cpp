/*
 * Plays an encoder and a family of synthesizers whose outputs can be computed by hand from the
 * token ids. registerInflectScripts ties two lambdas to one recorder, which holds both the
 * settings they obey and the log of what they were given. writeInflectBundles then writes model
 * folders that refer to those lambdas by prefix, so both calls need the same prefix and channel
 * count. standInFrames and expectedInflectSamples repeat the arithmetic outside the models, which
 * lets a test predict durations and audio.
 */
#include "Vocalith/testkit/synthesis/inflect/InflectStandIns.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Vocalith/registry/ModelNames.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

// A hop is the number of samples per frame and a bucket the number of frames a synthesizer takes,
// so the largest one gives 2048 * 256 = 524288 samples.
constexpr std::int64_t tokens = 512, hop = 256;
constexpr std::int64_t buckets[] = {256, 384, 512, 640, 768, 896, 1024, 2048};

// An array of `type` holding `values` for the logical shape; padded rows when asked (gaps 999).
std::shared_ptr<MLMultiArray> outputArray(const std::vector<float>& values, std::vector<std::int64_t> shape,
                                          const InflectStandInFaults& faults) {
    if (!faults.paddedOutputs) {
        auto array = MLMultiArray::make(shape, faults.outputType);
        for (std::size_t i = 0; i < values.size(); ++i) array->setValue(static_cast<std::int64_t>(i), values[i]);
        return array;
    }
    // Each row takes eight slots more than its values. For [1, 192, 512] the row stride is 520,
    // the storage holds 192 * 520 = 99840 values and the strides become 99840, 520, 1.
    const std::int64_t row = shape.back() + 8;
    std::int64_t rows = 1;
    for (std::size_t i = 0; i + 1 < shape.size(); ++i) rows *= shape[i];
    auto storage = MLMultiArray::make({rows * row}, faults.outputType);
    // Filling the storage before the real values go in leaves 999 in the gaps, so a reader that
    // ignores the strides picks up conspicuous numbers.
    for (std::int64_t i = 0; i < storage->count(); ++i) storage->setValue(i, 999.0);
    std::vector<std::int64_t> strides(shape.size(), 1);
    for (std::size_t k = shape.size() - 1; k > 0; --k) {
        const std::size_t axis = k - 1;
        strides[axis] = (axis + 2 == shape.size() ? row : strides[axis + 1] * shape[axis + 1]);
    }
    auto view = MLMultiArray::makeView(storage, 0, shape, strides);
    for (std::size_t i = 0; i < values.size(); ++i) view->setValue(static_cast<std::int64_t>(i), values[i]);
    return view;
}

void setOutput(ScriptedCall& call, const std::string& name, std::vector<float> values,
               std::vector<std::int64_t> shape, const InflectStandInFaults& faults) {
    // Dropping a value breaks the rectangular shape, so the rest is declared as one row: [1, 192,
    // 512] turns into [1, 1, 98303].
    if (faults.shortOutput == name) {
        values.pop_back();
        shape = {1, 1, static_cast<std::int64_t>(values.size())};
    }
    call.setOutput(name, outputArray(values, std::move(shape), faults));
}

MLFeatureSpec spec(std::string name, MLMultiArrayDataType type, std::vector<std::int64_t> shape) {
    return MLFeatureSpec(std::move(name), type, std::move(shape));
}

}  // namespace

void InflectRecorder::recordEncoder(std::vector<std::int32_t> ids) {
    std::lock_guard lock(mutex_);
    encoderCalls_.push_back(std::move(ids));
}

void InflectRecorder::recordSynthesizer(SynthesizerCall call) {
    std::lock_guard lock(mutex_);
    synthesizerCalls_.push_back(std::move(call));
}

// The copy is made under the lock, so the caller can read it while other threads go on predicting.
std::vector<std::vector<std::int32_t>> InflectRecorder::encoderCalls() const {
    std::lock_guard lock(mutex_);
    return encoderCalls_;
}

std::vector<InflectRecorder::SynthesizerCall> InflectRecorder::synthesizerCalls() const {
    std::lock_guard lock(mutex_);
    return synthesizerCalls_;
}

// Only the two call logs are emptied; faults, logsP, zeroCost and onEncoder keep their settings.
void InflectRecorder::clear() {
    std::lock_guard lock(mutex_);
    encoderCalls_.clear();
    synthesizerCalls_.clear();
}

// Id 6 has d = 3: at speed 1 the ceiling of 2.5 is 3 frames, at speed 2 the ceiling of 1.25 is 2.
// The half subtracted from d keeps the speed 1 value far from a whole number, so rounding in log
// and exp cannot shift the result. Ids are expected to be non-negative, since a negative one can
// make the logarithm undefined.
std::int64_t standInFrames(std::int32_t id, float speed) {
    const float d = static_cast<float>(id % 4 + 1);
    return static_cast<std::int64_t>(std::ceil((1.0f / speed) * std::exp(std::log(d - 0.5f))));
}

void registerInflectScripts(const std::string& prefix, std::int64_t channels, InflectRecorder& r) {
    platform::ml::registerScriptedModel(prefix + "-encoder", [channels, &r](ScriptedCall& call) {
        // This path skips recording, the callback and all faults, but still fills "logw", so
        // durations stay those of the normal path. It reads the ids through a raw pointer and
        // therefore relies on a contiguous int32 input.
        if (r.zeroCost) {
            for (const char* name : {"m_p", "logs_p"}) call.output(name, {1, channels, tokens});
            auto logw = call.output("logw", {1, 1, tokens});
            const auto* ids = call.input("tokens").data<std::int32_t>();
            for (std::int64_t i = 0; i < tokens; ++i) logw->data<float>()[i] = std::log(float(ids[i] % 4 + 1) - 0.5f);
            return;
        }
        const auto& input = call.input("tokens");
        std::vector<std::int32_t> ids(tokens);
        for (std::int64_t i = 0; i < tokens; ++i) ids[i] = static_cast<std::int32_t>(input.value(i));
        // The call is logged and the callback run before the fault is checked, so a failing
        // prediction is still counted.
        r.recordEncoder(ids);
        if (r.onEncoder) r.onEncoder();
        if (r.faults.failingModel == "encoder") throw std::runtime_error("stand-in encoder fails");
        std::vector<float> means(channels * tokens), logs(channels * tokens, r.logsP), logw(tokens);
        // Values are stored channel by channel: token 5 of channel 2 sits at 2 * 512 + 5 = 1029.
        for (std::int64_t c = 0; c < channels; ++c)
            for (std::int64_t i = 0; i < tokens; ++i) means[c * tokens + i] = static_cast<float>(ids[i]);
        for (std::int64_t i = 0; i < tokens; ++i) logw[i] = std::log(static_cast<float>(ids[i] % 4 + 1) - 0.5f);
        // The replacement may hold at most 512 values, because its own length alone bounds the
        // copy; entries after it keep their computed durations.
        if (r.faults.logw) std::copy(r.faults.logw->begin(), r.faults.logw->end(), logw.begin());
        setOutput(call, "m_p", std::move(means), {1, channels, tokens}, r.faults);
        setOutput(call, "logs_p", std::move(logs), {1, channels, tokens}, r.faults);
        setOutput(call, "logw", std::move(logw), {1, 1, tokens}, r.faults);
    });
    platform::ml::registerScriptedModel(prefix + "-synthesizer", [&r](ScriptedCall& call) {
        const auto& z = call.input("z_p");
        // The frame count comes from the input's shape, so one script serves every bucket.
        const std::int64_t bucket = z.shape().at(2);
        if (r.zeroCost) {
            call.output("audio", {1, bucket * hop});
            return;
        }
        InflectRecorder::SynthesizerCall record{bucket, {}, {}};
        for (std::int64_t i = 0; i < z.count(); ++i) record.z.push_back(static_cast<float>(z.value(i)));
        const auto& mask = call.input("y_mask");
        for (std::int64_t i = 0; i < mask.count(); ++i) record.mask.push_back(static_cast<float>(mask.value(i)));
        r.recordSynthesizer(record);
        if (r.faults.failingModel == "synthesizer") throw std::runtime_error("stand-in synthesizer fails");
        // Zero is a valid request for empty audio; only a negative count selects the full bucket.
        const std::int64_t samples = r.faults.audioSamples >= 0 ? r.faults.audioSamples : bucket * hop;
        std::vector<float> audio(samples);
        // Indices below the bucket size fall into channel 0. Sample 600 belongs to frame 600 / 256
        // = 2 and becomes z[2] / 1024; the modulo starts again at frame 0 when more samples are
        // asked for than the bucket covers.
        for (std::int64_t s = 0; s < samples; ++s) audio[s] = record.z[(s / hop) % bucket] / 1024.0f;
        InflectStandInFaults faults = r.faults;
        faults.shortOutput.clear();
        call.setOutput("audio", outputArray(audio, {1, samples}, faults));
    });
}

void writeInflectBundles(const fs::path& folder, const std::string& prefix, std::int64_t channels,
                         const std::vector<std::string>& omit) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto wanted = [&](const std::string& name) { return std::find(omit.begin(), omit.end(), name) == omit.end(); };
    const std::string encoder(ModelNames::Inflect::encoderFile);
    if (wanted(encoder)) {
        platform::ml::writeScriptedModel(folder / encoder, prefix + "-encoder",
                                         {spec("tokens", MLMultiArrayDataType::int32, {1, tokens}),
                                          spec("x_mask", f32, {1, 1, tokens})},
                                         // Open shapes, so that the twins may give short outputs.
                                         {spec("m_p", f32, {1, -1, -1}), spec("logs_p", f32, {1, -1, -1}),
                                          spec("logw", f32, {1, -1, -1})});
    }
    for (std::int64_t bucket : buckets) {
        const std::string name = ModelNames::Inflect::synthesizerFile(static_cast<int>(bucket));
        if (!wanted(name)) continue;
        // The inputs are fixed to the bucket, while the audio length stays open because
        // audioSamples may change it.
        platform::ml::writeScriptedModel(folder / name, prefix + "-synthesizer",
                                         {spec("z_p", f32, {1, channels, bucket}), spec("y_mask", f32, {1, 1, bucket})},
                                         {spec("audio", f32, {1, -1})});
    }
}

std::vector<float> expectedInflectSamples(const std::vector<std::int32_t>& ids) {
    std::vector<float> audio;
    for (std::int32_t id : ids) {
        const std::int64_t frames = standInFrames(id);
        // Id 6 lasts 3 frames, which adds 768 samples of 6 / 1024.
        audio.insert(audio.end(), static_cast<std::size_t>(frames * hop), static_cast<float>(id) / 1024.0f);
    }
    const std::size_t m = audio.size();
    // Each fade spans 120 samples, or half of a shorter signal so that the two ramps never
    // overlap. Empty audio gives length 0 and skips the loop.
    const std::size_t length = std::min<std::size_t>(m / 2, 120);
    for (std::size_t k = 0; k < length; ++k) {
        // The gain starts at 0, which silences the first and the last sample, and reaches 0.5 at k
        // = 60 of 120.
        const float g = static_cast<float>(k) / static_cast<float>(length);
        audio[k] *= g;
        audio[m - 1 - k] *= g;
    }
    return audio;
}

}  // namespace vocalith::testkit
