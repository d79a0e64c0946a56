/*
 * Turns token ids, a 256-value style and a speed into audio by chaining models, with the outputs
 * of one stage feeding the next. The constructor fills one map of models under string keys, and
 * the synthesis step builds the same keys to find them. Arguments are checked first, then a lock
 * is held while the chain runs through token encoding, durations, alignment and prosody. The
 * durations add up to t acoustic frames, which sets the later lengths and picks the route: a
 * fixed-length decoder with a source generator, or the full-shape noise and vocoder models. Both
 * routes end in the same check of the samples.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelLoading.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"
#include "platform/core/HugePages.h"

namespace fs = std::filesystem;

namespace vocalith {

namespace v3 = kokorov3;
using kokorov3::ArrayMap;
using kokorov3::Timings;
using kokorov3::loadModel;
using kokorov3::resizeLastAxis;
using kokorov3::runModel;
using kokorov3::staticBuckets;
using kokorov3::withShape;
using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using ArrayPtr = std::shared_ptr<MLMultiArray>;

namespace {

constexpr std::int32_t vocabularyLimit = 178;
// The speed reaches the duration model as a half-precision value. 2^-24 is the smallest positive
// number of that format and 65504 the largest finite one, so a speed within these bounds turns
// into neither zero nor infinity.
constexpr float smallestHalf = 0x1p-24f;
constexpr float largestHalf = 65504.0f;

[[noreturn]] void invalidCall() {
    throw KokoroAneV3Error::invalidInput("Expected 2...512 valid tokens, finite 256-value style and positive speed");
}

ArrayPtr output(const MLFeatureProvider& result, const std::string& name) {
    const auto value = result.featureValue(name);
    if (!value || !value->multiArrayValue()) throw KokoroAneV3Error::missingOutput(name);
    return value->multiArrayValue();
}

bool hasOutput(const MLFeatureProvider& result, const std::string& name) {
    const auto value = result.featureValue(name);
    return value && value->multiArrayValue();
}

ArrayPtr halfCopy(const MLMultiArray& array) { return withShape(array, v3::convertToFloat16); }
// A dense Float32 array as the next model's Float32 input: an output that already is one is passed
// on as it is (models only read their inputs), anything else is converted into a new array.
ArrayPtr single(const ArrayPtr& array) {
    if (array->dataType() == platform::ml::MLMultiArrayDataType::float32 && isDenseRowMajor(*array)) return array;
    return withShape(*array, v3::convertToFloat32);
}

// A model output whose size the shapes below rely on.
void checkCount(const std::string& name, std::size_t have, std::int64_t want) {
    if (static_cast<std::int64_t>(have) != want)
        throw KokoroAneV3Error::invalidInput("Output \"" + name + "\" has " + std::to_string(have) + " values, expected " +
                                             std::to_string(want));
}

std::vector<float> filled(std::int64_t count, float value) {
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The native source is read in the initialiser list, so a bad parameter file ends construction
// before any model is loaded.
KokoroAneV3Pipeline::KokoroAneV3Pipeline(const fs::path& baseDirectory, const fs::path& fastDirectory,
                                         const fs::path& decoderDirectory)
    : source_(fastDirectory / "native-source.json") {
    albertBuckets_ = staticBuckets(fastDirectory, "KokoroAlbert_");
    decoderBuckets_ = staticBuckets(decoderDirectory, "KokoroDecoderPre_");
    if (albertBuckets_.empty() || decoderBuckets_.empty()) throw KokoroAneV3Error::missingModel("Static buckets");

    const auto ane = MLComputeUnits::cpuAndNeuralEngine, gpu = MLComputeUnits::cpuAndGPU;
    const struct {
        const char* key;
        const char* file;
        MLComputeUnits units;
    } base[] = {{"Albert", "KokoroAlbert", ane},        {"PostAlbert", "KokoroPostAlbert", ane},
                {"Alignment", "KokoroAlignment", ane},  {"Prosody", "KokoroProsody_v2", ane},
                {"Noise", "KokoroNoise_v2", gpu},       {"Vocoder", "KokoroVocoder", ane},
                {"Tail", "KokoroTail_v2", gpu}};
    // Models are stored under the short key, not the file name: "Noise" finds the model from
    // KokoroNoise_v2. The bucket keys below, a prefix plus the length, are put together again in
    // predict(), so both places must change together.
    for (const auto& m : base) models_[m.key] = loadModel(baseDirectory, m.file, m.units, true);
    for (std::int64_t n : albertBuckets_)
        models_["Albert_" + std::to_string(n)] = loadModel(fastDirectory, "KokoroAlbert_" + std::to_string(n), ane, false);
    for (std::int64_t n : decoderBuckets_)
        models_["Decoder_" + std::to_string(n)] =
            loadModel(decoderDirectory, "KokoroDecoderPre_" + std::to_string(n), ane, false);
    models_["SourceGenerator"] = loadModel(fastDirectory, "KokoroSourceGenerator", gpu, false);
}

KokoroAneV3Output KokoroAneV3Pipeline::synthesize(std::span<const std::int32_t> inputIds, std::span<const float> style,
                                                  float speed, std::stop_token stop) {
    if (inputIds.size() < 2 || inputIds.size() > 512) invalidCall();
    // The cast to unsigned turns a negative id into a huge number, so one comparison covers both
    // ends: -1 becomes 4294967295 and is refused.
    for (std::int32_t id : inputIds)
        if (static_cast<std::uint32_t>(id) >= static_cast<std::uint32_t>(vocabularyLimit)) invalidCall();
    if (style.size() != 256 || !std::all_of(style.begin(), style.end(), [](float v) { return std::isfinite(v); }))
        invalidCall();
    if (!std::isfinite(speed) || speed < smallestHalf || speed > largestHalf) invalidCall();

    std::lock_guard hold(lock_);
    return predict(inputIds, style, speed, stop);
}

// Runs the model chain. It relies on synthesize() for checked arguments and for holding the lock.
KokoroAneV3Output KokoroAneV3Pipeline::predict(std::span<const std::int32_t> inputIds, std::span<const float> style,
                                               float speed, const std::stop_token& stop) {
    Timings timings;
    auto run = [&](const std::string& name, ArrayMap inputs) { return runModel(name, std::move(inputs), timings, models_, stop); };

    const auto n = static_cast<std::int64_t>(inputIds.size());
    const auto ids = v3::makeInt32MultiArray({1, n}, inputIds);
    const auto mask = v3::makeInt32MultiArray({1, n}, std::vector<std::int32_t>(inputIds.size(), 1));
    // The style splits into two halves with separate uses: values 128 to 255 go to the duration
    // and prosody models, values 0 to 127 to the decoder, noise and vocoder stages.
    const auto styleS = v3::makeFloat16MultiArray({1, 128}, style.subspan(128, 128));
    const auto timbre16 = v3::makeFloat16MultiArray({1, 128}, style.subspan(0, 128));
    const float speedValue[] = {speed};
    const auto speedArray = v3::makeFloat16MultiArray({1}, speedValue);

    // Token encoder: the smallest bucket that holds the tokens, else the full-shape model.
    ArrayPtr bertDur;
    // find_if takes the first length that fits, which is the smallest one only while the list is
    // in ascending order. The decoder search below depends on the same order.
    const auto bucket = std::find_if(albertBuckets_.begin(), albertBuckets_.end(), [n](std::int64_t b) { return b >= n; });
    if (bucket != albertBuckets_.end()) {
        const std::int64_t b = *bucket;
        // Ids and mask start as zeros over the bucket length, and only the first n mask entries
        // become 1. With n = 50 and a bucket of 64, the last 14 positions hold id 0 and mask 0.
        std::vector<std::int32_t> paddedIds(static_cast<std::size_t>(b), 0), paddedMask(static_cast<std::size_t>(b), 0);
        std::copy(inputIds.begin(), inputIds.end(), paddedIds.begin());
        std::fill_n(paddedMask.begin(), n, 1);
        const auto encoded = run("Albert_" + std::to_string(b),
                                 {{"input_ids", v3::makeInt32MultiArray({1, b}, paddedIds)},
                                  {"attention_mask", v3::makeInt32MultiArray({1, b}, paddedMask)}});
        auto values = v3::floatValues(*output(*encoded, "bert_dur"));
        // The values lie token after token, so cutting the tail drops the padding: for 50 tokens
        // in a bucket of 64, 49152 values shrink to 38400. A shorter result is refused first,
        // because resize would fill the gap with zeros.
        if (static_cast<std::int64_t>(values.size()) < n * tokenWidth)
            throw KokoroAneV3Error::invalidInput("Output \"bert_dur\" has " + std::to_string(values.size()) +
                                                 " values, expected at least " + std::to_string(n * tokenWidth));
        values.resize(static_cast<std::size_t>(n * tokenWidth));
        bertDur = v3::makeFloat16MultiArray({1, n, tokenWidth}, values);
    } else {
        const auto encoded = run("Albert", {{"input_ids", ids}, {"attention_mask", mask}});
        bertDur = halfCopy(*output(*encoded, "bert_dur"));
    }

    // Durations.
    const auto post = run("PostAlbert", {{"bert_dur", bertDur}, {"input_ids", ids}, {"attention_mask", mask},
                                         {"style_s", styleS}, {"speed", speedArray}});
    const auto durations = v3::floatValues(*output(*post, "duration"));
    std::vector<std::int32_t> frames;
    frames.reserve(durations.size());
    for (float d : durations) {
        // The range test comes before the cast, since converting NaN or a huge float to an integer
        // is undefined. Each token then gets at least one frame: 0.3 becomes 1, and 2.5 becomes 3
        // because std::round moves halves away from zero.
        if (!std::isfinite(d) || d < 0.0f || d > 2000.0f) throw KokoroAneV3Error::invalidInput("Invalid predicted durations");
        frames.push_back(std::max<std::int32_t>(1, static_cast<std::int32_t>(std::round(d))));
    }
    const std::int64_t t = std::accumulate(frames.begin(), frames.end(), std::int64_t{0});
    // t fixes the lengths from here on, so it is bounded before arrays are built from it. The same
    // text also covers an empty duration output and a total below 2.
    if (frames.empty() || t < 2 || t > maxFrames) throw KokoroAneV3Error::invalidInput("Audio exceeds 2000-frame limit");
    checkCount("duration", frames.size(), n);
    const auto predDur = v3::makeInt32MultiArray({1, n}, frames);
    const auto d = halfCopy(*output(*post, "d"));
    const auto tEn = halfCopy(*output(*post, "t_en"));

    const auto aligned = run("Alignment", {{"pred_dur", predDur}, {"d", d}, {"t_en", tEn}});
    const auto asr = halfCopy(*output(*aligned, "asr"));
    const auto en = halfCopy(*output(*aligned, "en"));

    const auto prosody = run("Prosody", {{"en", en}, {"style_s", styleS}});
    const auto f0 = output(*prosody, "F0");
    const auto noiseCurve = output(*prosody, "N");
    const auto f0Half = halfCopy(*f0);
    const auto nHalf = halfCopy(*noiseCurve);

    KokoroAneV3Output result;
    result.acousticFrames = t;
    result.predictedDurations = frames;

    ArrayPtr xPre;
    std::vector<float> samples;
    bool haveSamples = false;
    const auto decoder = std::find_if(decoderBuckets_.begin(), decoderBuckets_.end(), [t](std::int64_t b) { return b >= t; });
    if (decoder != decoderBuckets_.end()) {
        const std::int64_t dFrames = *decoder;
        result.usedFastVocoder = true;
        const double start = nowMs();
        const auto pitch = v3::floatValues(*f0);
        // Two pitch values are expected per acoustic frame. Each becomes 300 samples and the
        // features step by 5 samples, so t = 100 gives 200 pitch values, 60000 samples and 12001
        // feature frames, the 120 t + 1 used below.
        checkCount("F0", pitch.size(), 2 * t);
        const auto waveform = source_.harmonicSource(pitch);
        const std::int64_t featureFrames = 120 * t + 1;
        // The features are written straight into the model's input, megabytes of it for a long
        // utterance: mapped in one call and filled once.
        const std::vector<std::int64_t> harShape{1, 22, featureFrames};
        // The shape is derived from t and the count from the waveform itself. They must agree
        // before the write below, because sourceFeatures() gets a bare pointer and cannot see how
        // much room there is.
        detail::checkValueCount(harShape, 22 * static_cast<std::size_t>(KokoroAneV3NativeSource::featureFrames(
                                                            static_cast<std::int64_t>(waveform.size()))));
        const auto har = MLMultiArray::makeForOverwrite(harShape, platform::ml::MLMultiArrayDataType::float32);
        platform::adviseHugePages(har->dataPointer(), static_cast<std::size_t>(har->count()) * sizeof(float), true);
        source_.sourceFeatures(waveform, har->data<float>());
        timings["NativeSource"] = nowMs() - start;

        // The decoder has a fixed length, so its inputs are resized to it and the mask marks the
        // first t frames as real. With t = 100 and a bucket of 128, asr goes to 128 and the pitch
        // and noise curves to 256.
        std::vector<float> decoderMask(static_cast<std::size_t>(dFrames), 0.0f);
        std::fill_n(decoderMask.begin(), t, 1.0f);
        const auto decoded = run("Decoder_" + std::to_string(dFrames),
                                 {{"asr", resizeLastAxis(*asr, dFrames)},
                                  {"F0_curve", resizeLastAxis(*f0Half, 2 * dFrames)},
                                  {"N_pred", resizeLastAxis(*nHalf, 2 * dFrames)},
                                  {"style_timbre", timbre16},
                                  {"mask", v3::makeFloat16MultiArray({1, 1, dFrames}, decoderMask)}});
        const auto decodedFeatures = resizeLastAxis(*output(*decoded, "features"), 2 * t);

        const auto& generator = *models_.at("SourceGenerator");
        const auto& declared = generator.modelDescription().inputDescriptionsByName;
        ArrayMap inputs;
        if (declared.contains("ref_s")) {
            inputs = {{"x_pre", decodedFeatures},
                      {"har", har},
                      {"ref_s", v3::makeFloat32MultiArray({1, 256}, style)},
                      {"mask", v3::makeFloat32MultiArray({1, 1, 2 * t}, filled(2 * t, 1.0f))},
                      {"mask_x10", v3::makeFloat32MultiArray({1, 1, 20 * t}, filled(20 * t, 1.0f))},
                      {"mask_x60", v3::makeFloat32MultiArray({1, 1, featureFrames}, filled(featureFrames, 1.0f))}};
        } else {
            inputs = {{"features", decodedFeatures}, {"har", har}, {"style_timbre", timbre16}};
        }
        if (const auto weights = declared.find("weights_x10"); weights != declared.end()) {
            const auto& constraint = weights->second.multiArrayConstraint;
            // A declared second axis of 1 means the length goes last, giving 1 x 1 x L. Otherwise,
            // and also when there is no shape constraint, the arrays are 1 x L x 1.
            const bool channelsFirst = constraint && constraint->shape.size() > 1 && constraint->shape[1] == 1;
            constexpr float weight = 0.0009765625f;
            auto shapeFor = [&](std::int64_t length) {
                return channelsFirst ? std::vector<std::int64_t>{1, 1, length} : std::vector<std::int64_t>{1, length, 1};
            };
            inputs["weights_x10"] = v3::makeFloat16MultiArray(shapeFor(20 * t), filled(20 * t, weight));
            inputs["weights_x60"] = v3::makeFloat16MultiArray(shapeFor(featureFrames), filled(featureFrames, weight));
        }
        const auto generated = run("SourceGenerator", std::move(inputs));
        // Finished audio is used directly, with "audio" tried before "waveform". A generator that
        // returns "x_pre" instead leaves haveSamples false, so the Tail model below completes the
        // sound as it does on the other route.
        if (hasOutput(*generated, "audio")) {
            samples = v3::floatValues(*output(*generated, "audio"));
            haveSamples = true;
        } else if (hasOutput(*generated, "waveform")) {
            samples = v3::floatValues(*output(*generated, "waveform"));
            haveSamples = true;
        } else if (hasOutput(*generated, "x_pre")) {
            xPre = output(*generated, "x_pre");
        } else {
            throw KokoroAneV3Error::missingOutput("x_pre");
        }
    } else {
        // With no decoder long enough, the arrays keep their real length and no mask is passed.
        // The noise model is fed Float32 and the vocoder half precision, hence the separate copies
        // of pitch and timbre.
        const auto timbre32 = v3::makeFloat32MultiArray({1, 128}, style.subspan(0, 128));
        const auto noise = run("Noise", {{"F0_curve", single(f0)}, {"style_timbre", timbre32}});
        const auto source0 = halfCopy(*output(*noise, "x_source_0"));
        const auto source1 = halfCopy(*output(*noise, "x_source_1"));
        const auto vocoded = run("Vocoder", {{"asr", asr}, {"F0_curve", f0Half}, {"N_pred", nHalf},
                                             {"style_timbre", timbre16}, {"x_source_0", source0}, {"x_source_1", source1}});
        xPre = output(*vocoded, "x_pre");
    }
    if (!haveSamples) {
        const auto tail = run("Tail", {{"x_pre", single(xPre)}});
        samples = v3::floatValues(*output(*tail, "audio"));
    }
    // Last guard for both routes: for t = 100 exactly 60000 finite samples must come out. Since
    // result is local, a failure here hands nothing partial to the caller.
    if (static_cast<std::int64_t>(samples.size()) != samplesPerFrame * t ||
        !std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); }))
        throw KokoroAneV3Error::invalidInput("Invalid audio output");

    result.samples = std::move(samples);
    result.modelTimings = std::move(timings);
    return result;
}

}  // namespace vocalith
