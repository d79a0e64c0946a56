/*
 * Turns text into a waveform by running four models in turn: a duration predictor, a text encoder,
 * a vector estimator called once per step, and a vocoder. The predicted duration fixes how many
 * latent frames of noise are drawn; the estimator refines that noise in a shape that may be padded
 * to a bucket, and the padding is cropped before the vocoder. Small helpers do the length, mask
 * and tensor arithmetic, and a failed prediction surfaces as inferenceFailed with its stage's
 * name. The store must have been loaded first, since its look-ups throw otherwise.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3Synthesizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/styletts/StyleTTS2GlueOps.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3MultiArray.h"
#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSource.h"

namespace vocalith {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Array = std::shared_ptr<MLMultiArray>;
using Shape = std::vector<std::int64_t>;

namespace {

// Past 2^31 - 1 samples a chunk's waveform (and its latent) would be unbounded.
constexpr float sampleLimit = 0x1p31f;

// Wrapping the inputs and running the model have separate try blocks, so the "feature provider"
// prefix tells a bad input set from a failed prediction. Either way the error leaves as
// inferenceFailed with the stage name.
std::shared_ptr<MLFeatureProvider> predictStage(const std::string& stage, const MLModel& model,
                                                std::map<std::string, MLFeatureValue> inputs) {
    std::shared_ptr<MLFeatureProvider> provider;
    try {
        provider = makeDictionaryFeatureProvider(std::move(inputs));
    } catch (...) {
        throw Supertonic3Error::inferenceFailed(stage, "feature provider: " + platform::errorFromException(std::current_exception())->description());
    }
    try {
        return model.prediction(*provider);
    } catch (...) {
        throw Supertonic3Error::inferenceFailed(stage, platform::errorFromException(std::current_exception())->description());
    }
}

Array requiredOutput(const MLFeatureProvider& result, const std::string& name, const std::string& stage) {
    // A null array becomes an error here, so callers can dereference the result without a check.
    if (Array array = multiArrayOutput(result, name)) return array;
    throw Supertonic3Error::inferenceFailed(stage, "missing '" + name + "' output");
}

// [1] followed by every dimension after the first.
Shape styleShape(const std::vector<std::int64_t>& dims) {
    // The batch is always one voice. Dims {1, 50, 256} stay as they are; {2, 50, 256} also give
    // {1, 50, 256}, which makeTensor() then refuses if the values fill both entries. Empty dims
    // give {1}.
    Shape shape{1};
    if (!dims.empty()) shape.insert(shape.end(), dims.begin() + 1, dims.end());
    return shape;
}

MLFeatureValue feature(const Array& array) { return MLFeatureValue(array); }

}  // namespace

// Replaces the maker's own error with one that names the wanted shape and the value count,
// whatever went wrong. Any T but float takes the int32 branch.
template <class T>
Array Supertonic3Synthesizer::makeTensor(const std::vector<T>& values, const Shape& shape) {
    try {
        if constexpr (std::is_same_v<T, float>) return Supertonic3MultiArray::makeFloat32(values, shape);
        else return Supertonic3MultiArray::makeInt32(values, shape);
    } catch (...) {
        throw Supertonic3Error::invalidTensorShape(
            "tensor", Supertonic3Error::listText(shape),
            "len=" + std::to_string(values.size()) + " (" + platform::errorFromException(std::current_exception())->description() + ")");
    }
}
// The template's body is in this source, so code elsewhere can link only to the two instantiations
// named here.
template Array Supertonic3Synthesizer::makeTensor(const std::vector<float>&, const Shape&);
template Array Supertonic3Synthesizer::makeTensor(const std::vector<std::int32_t>&, const Shape&);

// Samples for a duration in seconds, or -1 when the product is not finite or reaches 2^31. The
// test comes before the cast, since casting NaN or infinity to an integer is undefined. 1.5 s at
// 24000 gives 36000.
std::int64_t Supertonic3Synthesizer::wavLength(float duration, std::int64_t sampleRate) {
    const float product = duration * static_cast<float>(sampleRate);
    if (!std::isfinite(product) || product >= sampleLimit) return -1;
    return static_cast<std::int64_t>(product);  // toward zero
}

// The longest item sets the length for the batch, rounded up to whole frames of k samples: 7000
// samples with k = 3000 give (7000 + 2999) / 3000 = 3. k must be above zero.
std::int64_t Supertonic3Synthesizer::latentLength(const std::vector<float>& durations, std::int64_t sampleRate,
                                                  std::int64_t baseChunkSize, std::int64_t chunkCompressFactor) {
    const std::int64_t k = baseChunkSize * chunkCompressFactor;
    float longest = 0;
    if (!durations.empty()) longest = *std::max_element(durations.begin(), durations.end());
    const std::int64_t wavLengthMax = std::max<std::int64_t>(wavLength(longest, sampleRate), 0);
    return wavLengthMax == 0 ? 0 : (wavLengthMax + k - 1) / k;
}

// One row of maxLength per item, ones first and zeros after: lengths {2, 3} with maxLength 4 give
// 1 1 0 0 1 1 1 0. Clamping keeps a longer item from writing into the next row.
std::vector<float> Supertonic3Synthesizer::latentMask(const std::vector<std::int64_t>& lengths, std::int64_t maxLength) {
    std::vector<float> mask(lengths.size() * static_cast<std::size_t>(std::max<std::int64_t>(maxLength, 0)), 0.0f);
    for (std::size_t b = 0; b < lengths.size(); ++b) {
        const std::int64_t valid = std::clamp<std::int64_t>(lengths[b], 0, maxLength);
        std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(b * maxLength), valid, 1.0f);
    }
    return mask;
}

// Fills the whole batch by channels by length block with noise, then zeroes each item's frames
// past its own length, so that the noise and the mask agree on what is padding.
Supertonic3Synthesizer::NoisyLatent Supertonic3Synthesizer::sampleNoisyLatent(const std::vector<float>& durations,
                                                                               std::int64_t sampleRate,
                                                                               std::int64_t baseChunkSize,
                                                                               std::int64_t chunkCompressFactor,
                                                                               std::int64_t latentDim) {
    NoisyLatent latent;
    const std::int64_t k = baseChunkSize * chunkCompressFactor;
    latent.batch = static_cast<std::int64_t>(durations.size());
    latent.channels = latentDim * chunkCompressFactor;
    latent.length = latentLength(durations, sampleRate, baseChunkSize, chunkCompressFactor);
    const std::int64_t b = latent.batch, c = latent.channels, l = latent.length;
    latent.noise.resize(static_cast<std::size_t>(b * c * l));
    float* out = latent.noise.data();
    Supertonic3NoiseSource::fillGaussians(out, latent.noise.size());
    std::vector<std::int64_t> lengths;
    for (std::size_t item = 0; item < durations.size(); ++item) {
        const std::int64_t wav = std::max<std::int64_t>(wavLength(durations[item], sampleRate), 0);
        // The same rounding as latentLength(), so the longest item gets exactly l frames and loses
        // nothing.
        const std::int64_t frames = (wav + k - 1) / k;
        lengths.push_back(frames);
        for (std::int64_t ch = 0; ch < c; ++ch) {
            // Rows lie item by item, then channel by channel: with c = 2 and l = 4, item 1,
            // channel 1 starts at (1 * 2 + 1) * 4 = 12.
            float* row = out + (static_cast<std::int64_t>(item) * c + ch) * l;
            for (std::int64_t t = std::min(frames, l); t < l; ++t) row[t] = 0.0f;
        }
    }
    latent.mask = latentMask(lengths, l);
    return latent;
}

// Only the element count is binding: an output with the right count but another shape or type is
// flattened to floats and given the expected shape, so each step can feed the next.
Array Supertonic3Synthesizer::conformLatent(const Array& output, const Shape& expectedShape) {
    std::int64_t expected = 1;
    for (std::int64_t d : expectedShape) expected *= d;
    if (output->count() != expected) {
        throw Supertonic3Error::invalidTensorShape("vector_estimator", Supertonic3Error::listText(expectedShape),
                                                   "count=" + std::to_string(output->count()));
    }
    // The usual case: the next step reads the estimator's own array, uncopied.
    if (output->shape() == expectedShape && output->dataType() == MLMultiArrayDataType::float32) return output;
    return Supertonic3MultiArray::makeFloat32(StyleTTS2MultiArray::extractFloats(*output), expectedShape);
}

void Supertonic3Synthesizer::Waveform::appendTo(std::vector<float>& out) const {
    // samples must not exceed the array's count, which synthesizeWaveform() ensures by taking the
    // smaller of the two; both branches copy that many from the start without checking.
    const auto n = static_cast<std::size_t>(samples);
    // Reading through the raw pointer is right only for float32 without gaps between elements;
    // other layouts are converted first.
    if (wav->dataType() == MLMultiArrayDataType::float32 && wav->isContiguous()) {
        out.insert(out.end(), wav->data<float>(), wav->data<float>() + n);
        return;
    }
    const std::vector<float> values = StyleTTS2MultiArray::extractFloats(*wav);
    out.insert(out.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
}

Supertonic3Synthesizer::Result Supertonic3Synthesizer::synthesize(const std::string& text, const std::string& language,
                                                                  const Supertonic3VoiceStyle& style,
                                                                  std::int64_t totalSteps, float speed) const {
    // synthesizeWaveform() does the work; the samples are then copied into a plain vector, so the
    // result no longer needs the model's array.
    const Waveform waveform = synthesizeWaveform(text, language, style, totalSteps, speed);
    Result out;
    out.samples.reserve(static_cast<std::size_t>(waveform.samples));
    waveform.appendTo(out.samples);
    out.duration = waveform.duration;
    return out;
}

Supertonic3Synthesizer::Waveform Supertonic3Synthesizer::synthesizeWaveform(const std::string& text,
                                                                            const std::string& language,
                                                                            const Supertonic3VoiceStyle& style,
                                                                            std::int64_t totalSteps, float speed) const {
    constexpr std::int64_t textLength = Supertonic3Constants::textTFixed;
    // Zero is allowed: the step loop then does not run, and the noise reaches the vocoder
    // unrefined.
    if (totalSteps < 0) {
        throw Supertonic3Error::inferenceFailed("vector_estimator",
                                                "totalSteps must not be negative, got " + std::to_string(totalSteps));
    }

    // 1. Text to ids; a tagged form past the 128 positions would lose its end, so it is refused.
    const std::int64_t taggedCount = Supertonic3UnicodeProcessor::taggedScalarCount(text, language);
    if (taggedCount > textLength) throw Supertonic3Error::textTooLong(taggedCount, textLength);
    const auto processed = processor.process({text}, {language});
    if (processed.ids.empty() || processed.mask.empty() || processed.mask.front().empty())
        throw Supertonic3Error::emptyText();
    std::vector<std::int32_t> ids32;
    ids32.reserve(processed.ids.front().size());
    // Ids beyond 32 bits saturate rather than wrap round to some other id.
    for (std::int64_t id : processed.ids.front()) {
        ids32.push_back(static_cast<std::int32_t>(
            std::clamp<std::int64_t>(id, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    }
    // makeTensor() throws unless there are exactly textLength ids, so the processor must already
    // have padded them.
    const Array textIds = makeTensor(ids32, {1, textLength});
    const Array textMask = makeTensor(processed.mask.front().front(), {1, 1, textLength});

    // 2. Style tensors.
    const Array styleTtl = makeTensor(style.ttlValues, styleShape(style.ttlDims));
    const Array styleDp = makeTensor(style.dpValues, styleShape(style.dpDims));

    // 3. Durations, scaled by the speed (at least 0.05) and never below 0.05 s.
    std::vector<float> durations;
    {
        const auto model = store->durationPredictor();
        const auto result = predictStage("duration_predictor", *model,
                                         {{"text_ids", feature(textIds)}, {"text_mask", feature(textMask)},
                                          {"style_dp", feature(styleDp)}});
        durations = StyleTTS2MultiArray::extractFloats(*requiredOutput(*result, "duration", "duration_predictor"));
    }
    // A speed of 2 halves a 3 s duration to 1.5 s; zero, negative or tiny speeds count as 0.05,
    // which avoids a division by zero.
    const float s = speed <= 0.05f ? 0.05f : speed;
    for (float& d : durations) {
        const float scaled = d / s;
        d = scaled > 0.05f ? scaled : 0.05f;  // a NaN quotient gives 0.05
    }

    // 4. Text embedding, passed on as the model gave it.
    Array textEmb;
    {
        const auto model = store->textEncoder();
        const auto result = predictStage("text_encoder", *model,
                                         {{"text_ids", feature(textIds)}, {"text_mask", feature(textMask)},
                                          {"style_ttl", feature(styleTtl)}});
        textEmb = requiredOutput(*result, "text_emb", "text_encoder");
    }

    // 5. The latent's length; samples beyond 32 bits would make the noise and the waveform unbounded.
    const Supertonic3Config config = store->config();
    const std::int64_t sampleRate = config.ae.sampleRate;
    // Infinite or huge durations are caught here, because latentLength() would count them as 0
    // samples.
    for (float d : durations) {
        if (wavLength(d, sampleRate) < 0)
            throw Supertonic3Error::inferenceFailed("duration_predictor", "predicted duration out of range");
    }
    const std::int64_t length =
        latentLength(durations, sampleRate, config.ae.baseChunkSize, config.ttl.chunkCompressFactor);

    // 6. The estimator and its padded length, asked for before any noise is drawn.
    const auto [estimator, padded] = store->vectorEstimator(length);
    NoisyLatent latent = sampleNoisyLatent(durations, sampleRate, config.ae.baseChunkSize,
                                           config.ttl.chunkCompressFactor, config.ttl.latentDim);
    const std::int64_t batch = latent.batch, channels = latent.channels;
    // Rows are copied one by one because each row's start moves: with length 100 and padded 128,
    // row 1 goes from offset 100 to offset 128. The frames added to each row of noise are zero.
    if (padded > length) {
        std::vector<float> noise(static_cast<std::size_t>(batch * channels * padded), 0.0f);
        for (std::int64_t row = 0; row < batch * channels; ++row)
            std::copy_n(latent.noise.begin() + row * length, length, noise.begin() + row * padded);
        latent.noise = std::move(noise);
        latent.mask.resize(static_cast<std::size_t>(batch * padded), 0.0f);
    }
    const Shape latentShape{batch, channels, padded};
    Array noisy = makeTensor(latent.noise, latentShape);
    const Array latentMaskTensor = makeTensor(latent.mask, {batch, 1, padded});

    // 7. Flow-matching steps: the update lives in the estimator; the host only hands the latent on.
    const Array totalStep = makeTensor(std::vector<float>{static_cast<float>(totalSteps)}, {1});
    // current_step runs from 0 to totalSteps - 1 while total_step stays fixed, so with 5 steps the
    // last call sees 4 and 5. The calls must run in order, since each reads the latent the one
    // before it returned.
    for (std::int64_t step = 0; step < totalSteps; ++step) {
        const Array currentStep = makeTensor(std::vector<float>{static_cast<float>(step)}, {1});
        const auto result = predictStage("vector_estimator", *estimator,
                                         {{"noisy_latent", feature(noisy)}, {"text_emb", feature(textEmb)},
                                          {"style_ttl", feature(styleTtl)}, {"latent_mask", feature(latentMaskTensor)},
                                          {"text_mask", feature(textMask)}, {"current_step", feature(currentStep)},
                                          {"total_step", feature(totalStep)}});
        noisy = conformLatent(requiredOutput(*result, "denoised_latent", "vector_estimator"), latentShape);
    }

    // 8. Back from the bucket to the latent's own length.
    if (padded != length) {
        // The reverse of the padding above: the first length values of each padded row are kept,
        // so the vocoder sees no bucket filler.
        const std::vector<float> values = StyleTTS2MultiArray::extractFloats(*noisy);
        std::vector<float> cropped(static_cast<std::size_t>(batch * channels * length));
        for (std::int64_t row = 0; row < batch * channels; ++row)
            std::copy_n(values.begin() + row * padded, std::min(length, padded), cropped.begin() + row * length);
        noisy = makeTensor(cropped, {batch, channels, length});
    }

    // 9. Waveform, cut to the first item's duration.
    Waveform out;
    {
        const auto model = store->vocoder();
        const auto result = predictStage("vocoder", *model, {{"latent", feature(noisy)}});
        out.wav = requiredOutput(*result, "wav", "vocoder");
    }
    out.duration = durations.empty() ? 0.0f : durations.front();
    const std::int64_t n =
        std::min<std::int64_t>(out.wav->count(), std::max<std::int64_t>(wavLength(out.duration, sampleRate), 0));
    // A zero length, as when no duration was predicted, keeps the whole array instead of returning
    // nothing.
    out.samples = n >= 1 ? n : out.wav->count();
    return out;
}

}  // namespace vocalith
