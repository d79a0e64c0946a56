/*
 * Turns token ids and a reference mel into audio samples by chaining the store's models, with
 * later stages fed from the outputs of earlier ones. Work starts on the token axis; the duration
 * logits then fix the frame count, and the tensors that follow are sized from it. The helpers run
 * a prediction, pick outputs by sorted name and pass tensors on, as a view where the layout allows
 * it and as a copy elsewhere. Output sizes are checked between stages, so a model that does not
 * fit the chain fails under its stage's name.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2Synthesizer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2GlueOps.h"
#include "Vocalith/synthesis/styletts/StyleTTS2NoiseSource.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using Array = std::shared_ptr<MLMultiArray>;
using Floats = std::vector<float>;

namespace {

std::string dims(std::initializer_list<std::int64_t> values) {
    return platform::ml::describeShape(std::vector<std::int64_t>(values));
}

std::string countText(std::size_t count) { return "count=" + std::to_string(count); }

// One prediction; a failure names the stage.
std::shared_ptr<MLFeatureProvider> runModel(const MLModel& model, std::map<std::string, MLFeatureValue> inputs,
                                            const std::string& stage) {
    // Whatever is thrown while the provider is built or the model runs becomes inferenceFailed.
    // The input arrays are made by the caller before this call, and the model is fetched from the
    // store before it too, so errors from those two places keep their own type.
    try {
        const auto provider = makeDictionaryFeatureProvider(std::move(inputs));
        return model.prediction(*provider, {});
    } catch (...) {
        throw StyleTTS2Error::inferenceFailed(stage, platform::errorFromException(std::current_exception())->description());
    }
}

// The one output a single-output stage reads: the first name of the model's description.
Array singleOutput(const MLModel& model, const MLFeatureProvider& result, const std::string& stage) {
    // A missing description, a missing value and a value that is not a multi-array all end in the
    // same error below.
    const auto& outputs = model.modelDescription().outputDescriptionsByName;
    if (!outputs.empty()) {
        if (const auto value = result.featureValue(outputs.begin()->first); value && value->multiArrayValue())
            return value->multiArrayValue();
    }
    throw StyleTTS2Error::inferenceFailed(stage, "no output value");
}

// Every output, in ascending name order; exactly `expected` of them.
std::vector<Array> outputsInNameOrder(const MLModel& model, const MLFeatureProvider& result, std::size_t expected,
                                      const std::string& stage) {
    const auto& outputs = model.modelDescription().outputDescriptionsByName;  // a sorted map
    // Callers index the result by position, so one extra output could shift every later position
    // without notice. Demanding the exact count stops that here.
    if (outputs.size() != expected) {
        throw StyleTTS2Error::inferenceFailed(stage, "expected " + std::to_string(expected) + " outputs, got " +
                                                         std::to_string(outputs.size()));
    }
    std::vector<Array> arrays;
    for (const auto& [name, description] : outputs) {
        const auto value = result.featureValue(name);
        if (!value || !value->multiArrayValue()) throw StyleTTS2Error::inferenceFailed(stage, "missing output value(s)");
        arrays.push_back(value->multiArrayValue());
    }
    return arrays;
}

// An output's value count, `rows` dividing it: the count per row, else invalidTensorShape.
std::size_t widthOf(std::size_t count, std::size_t rows, const std::string& stage, const std::string& expected) {
    // The test for zero rows comes first because the remainder by zero is undefined. An empty
    // output passes and gives width 0.
    if (rows == 0 || count % rows != 0) throw StyleTTS2Error::invalidTensorShape(stage, expected, countText(count));
    return count / rows;
}

std::size_t countOf(const MLMultiArray& array) { return static_cast<std::size_t>(array.count()); }

std::vector<std::int64_t> packedStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    // Fills from the last axis to the first: shape {1, 512, 20} gives strides {10240, 20, 1}. With
    // one axis or none the loop does not run.
    for (std::size_t k = shape.size(); k-- > 1;) strides[k - 1] = strides[k] * shape[k];
    return strides;
}

std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
    // Starting at 1 means an empty shape counts as one element.
    std::int64_t count = 1;
    for (const std::int64_t d : shape) count *= d;
    return count;
}

// A stage's output handed on as the next stage's input of `shape`, which holds as many values:
// the same storage when it is packed float32, else its values read as floats into a new array.
Array handedOn(const Array& output, const std::vector<std::int64_t>& shape) {
    // All three conditions matter: the view reinterprets the storage with strides computed from
    // `shape` alone, so gaps between rows, another data type or a different count would make it
    // read wrong values. A count that does not match falls through to makeFloat32, which refuses
    // it.
    if (output->dataType() == platform::ml::MLMultiArrayDataType::float32 && output->isContiguous() &&
        output->count() == elementCount(shape))
        return MLMultiArray::makeView(output, 0, shape, packedStrides(shape));
    return StyleTTS2MultiArray::makeFloat32(StyleTTS2MultiArray::extractFloats(*output), shape);
}

// Host-made values as an input of `shape` without a copy: the array takes the vector over.
Array takenOver(Floats values, const std::vector<std::int64_t>& shape) {
    // The size is compared here because the array below is built from a bare pointer and cannot
    // know how many values lie behind it.
    if (static_cast<std::int64_t>(values.size()) != elementCount(shape))
        return StyleTTS2MultiArray::makeFloat32(values, shape);  // refuses, as it always did
    // Moving the vector to the heap keeps its buffer in place, so no value is copied. The array's
    // storage is that buffer, and the deleter passed along frees the vector; nothing else may
    // delete it.
    auto* owned = new Floats(std::move(values));
    return MLMultiArray::make(owned->data(), shape, platform::ml::MLMultiArrayDataType::float32, packedStrides(shape),
                              [owned](void*) { delete owned; });
}

// Run on both style vectors before blendStyle, which rejects a wrong length with
// std::invalid_argument. Checking here reports a StyleTTS2Error that names the stage instead.
void requireStyle(const Floats& style, const std::string& stage) {
    if (style.size() != static_cast<std::size_t>(StyleTTS2Constants::styleDim))
        throw StyleTTS2Error::invalidTensorShape(stage, "[1, 256]", countText(style.size()));
}

}  // namespace

// Shares ownership of the store, which must not be null because every stage fetches its model
// through it.
StyleTTS2Synthesizer::StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store)
    : logger_("StyleTTS2Synthesizer"), store_(std::move(store)) {}

// Each stage sits in its own block, so its model handle, inputs and result are let go before the
// next stage starts. Only what a later stage reads is declared outside the blocks. The seed is the
// only source of randomness here, and any failure leaves by exception before a waveform is
// returned.
std::vector<float> StyleTTS2Synthesizer::synthesize(const std::vector<std::int32_t>& tokenIds,
                                                    const std::vector<float>& referenceMel,
                                                    std::int64_t referenceMelFrames, float alpha, float beta,
                                                    std::uint64_t noiseSeed) const {
    namespace Ops = StyleTTS2GlueOps;
    namespace Arrays = StyleTTS2MultiArray;

    // 1. Sizes that come from the caller, checked before any model runs.
    const auto n = static_cast<std::int64_t>(tokenIds.size());
    // The token count later serves as a divisor and as a tensor axis, so an empty list has to stop
    // here.
    if (n == 0) throw StyleTTS2Error::invalidTensorShape("text_encoder", "[1, N] with N \u2265 1", "[1, 0]");
    // Inputs up to the default length are padded to it, and longer ones to their bucket. This
    // length must agree with the token axis of the model that bert(n) returns, since the BERT
    // inputs are shaped with it.
    std::int64_t paddedLength = StyleTTS2Constants::defaultBertTokens;
    if (n > paddedLength) paddedLength = StyleTTS2ModelStore::resolveBucket(n);
    const auto bands = StyleTTS2Constants::melNMels;
    // The frame count is bounded by the vector's size before it is multiplied by the band count,
    // so an absurd value cannot overflow the product. For 100 frames the mel must hold exactly 80
    // × 100 = 8000 values.
    if (referenceMelFrames < 1 || referenceMelFrames > static_cast<std::int64_t>(referenceMel.size()) ||
        static_cast<std::int64_t>(referenceMel.size()) != bands * referenceMelFrames) {
        throw StyleTTS2Error::invalidTensorShape("ref_encoder", "[1, 1, 80, " + std::to_string(referenceMelFrames) + "]",
                                                 countText(referenceMel.size()));
    }
    const auto rows = static_cast<std::size_t>(n);
    const auto padded = static_cast<std::size_t>(paddedLength);

    // 2. Text encoder.
    Floats tEn;
    {
        const auto model = store_->textEncoder();
        // The ids go in unpadded, so the float mask is 0 at each position. BERT's attention mask
        // below has the opposite sense, with 1 for a real token.
        const auto result = runModel(*model,
                                     {{"tokens", Arrays::makeInt32(tokenIds, {1, n})},
                                      {"input_lengths", Arrays::makeInt32({static_cast<std::int32_t>(n)}, {1})},
                                      {"text_mask", Arrays::makeFloat32(Floats(rows, 0.0f), {1, n})}},
                                     "text_encoder");
        tEn = Arrays::extractFloats(*singleOutput(*model, *result, "text_encoder"));
    }
    // The channel count is derived from the output's size and not from its shape: 5 tokens and
    // 2560 values give 512 channels.
    const auto textChannels = static_cast<std::int64_t>(widthOf(tEn.size(), rows, "text_encoder.t_en", "[1, Ct, " + std::to_string(n) + "]"));

    // 3. BERT, on the ids padded to the model's token length.
    Array hiddenStates, dEnInput;
    std::int64_t dEnChannels = 0;
    {
        const auto model = store_->bert(n);
        // Positions past the real tokens keep id 0 and mask 0. Three ids {0, 81, 83} become {0,
        // 81, 83, 0, ...} with mask {1, 1, 1, 0, ...}.
        std::vector<std::int32_t> paddedIds(padded, 0), mask(padded, 0);
        std::copy(tokenIds.begin(), tokenIds.end(), paddedIds.begin());
        std::fill_n(mask.begin(), rows, 1);
        const auto result = runModel(*model,
                                     {{"tokens", Arrays::makeInt32(paddedIds, {1, paddedLength})},
                                      {"attention_mask", Arrays::makeInt32(mask, {1, paddedLength})}},
                                     "bert");
        // Position 0 is the hidden states and position 1 is d_en, purely by the sort order of the
        // output names. An exported model with renamed outputs could swap the two.
        const auto outputs = outputsInNameOrder(*model, *result, 2, "bert");
        hiddenStates = outputs[0];
        const auto shape = Arrays::shape(*outputs[1]);
        if (shape.size() != 3 || shape[2] != paddedLength) {
            throw StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, " + std::to_string(paddedLength) + "]",
                                                     platform::ml::describeShape(shape));
        }
        dEnChannels = shape[1];
        // A negative channel count must be caught before the cast to an unsigned type. The count
        // check keeps the copy below inside the extracted values, as it reads up to `padded`
        // values per channel.
        if (dEnChannels < 0 || countOf(*outputs[1]) < static_cast<std::size_t>(dEnChannels) * padded) {
            throw StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, " + std::to_string(paddedLength) + "]",
                                                     platform::ml::describeShape(shape));
        }
        if (padded == rows && countOf(*outputs[1]) == static_cast<std::size_t>(dEnChannels) * rows) {
            dEnInput = handedOn(outputs[1], {1, dEnChannels, n});  // no padding to drop
        } else {
            // Values are channel-major, so each channel starts `padded` values after the previous
            // one and only its first `rows` are kept. With 2 channels, 3 tokens and a padded
            // length of 4, values 0 to 2 and 4 to 6 are copied, and 3 and 7 are dropped.
            const Floats full = Arrays::extractFloats(*outputs[1]);
            Floats dEn(static_cast<std::size_t>(dEnChannels) * rows);
            for (std::size_t c = 0; c < static_cast<std::size_t>(dEnChannels); ++c)
                std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(c * padded), rows,
                            dEn.begin() + static_cast<std::ptrdiff_t>(c * rows));
            dEnInput = takenOver(std::move(dEn), {1, dEnChannels, n});
        }
    }
    // Divided by the padded length, not the token count: unlike d_en, the hidden states keep their
    // padding and go to the sampler that way.
    const auto hiddenSize = static_cast<std::int64_t>(
        widthOf(countOf(*hiddenStates), padded, "bert.hidden", "[1, " + std::to_string(paddedLength) + ", H]"));

    // 4. Reference encoder.
    Floats refStyle;
    {
        const auto model = store_->refEncoder();
        const auto result = runModel(*model, {{"mel", Arrays::makeFloat32(referenceMel, {1, 1, bands, referenceMelFrames})}},
                                     "ref_encoder");
        refStyle = Arrays::extractFloats(*singleOutput(*model, *result, "ref_encoder"));
    }
    requireStyle(refStyle, "ref_encoder.ref_s");

    // 5. Diffusion sampler, with this call's own noise.
    Floats predictedStyle;
    {
        const auto model = store_->sampler(n);
        // The source is local to the call, so parallel calls cannot disturb each other's sequence.
        // The initial noise must be drawn before the auxiliary noise: swapping the two draws would
        // change the result for a given seed.
        StyleTTS2NoiseSource noise(noiseSeed);
        const Floats noiseInit = noise.nextGaussianArray(256);
        const Floats noisesAux = noise.nextGaussianArray(4 * 256);
        const auto result = runModel(*model,
                                     {{"noise_init", Arrays::makeFloat32(noiseInit, {1, 1, 256})},
                                      {"noises_aux", Arrays::makeFloat32(noisesAux, {4, 1, 1, 256})},
                                      {"embedding", handedOn(hiddenStates, {1, paddedLength, hiddenSize})},
                                      {"features", Arrays::makeFloat32(refStyle, {1, static_cast<std::int64_t>(refStyle.size())})}},
                                     "fused_diffusion_sampler");
        predictedStyle = Arrays::extractFloats(*singleOutput(*model, *result, "fused_diffusion_sampler"));
    }
    requireStyle(predictedStyle, "fused_diffusion_sampler.s_pred");

    // 6. Style blend.
    const auto style = Ops::blendStyle(predictedStyle, refStyle, alpha, beta);

    // 7. Duration predictor.
    Floats durationFeatures;
    // Kept as the model's own array, because the finiteness check and roundDurations both read it
    // through its data type and strides.
    Array logits;
    {
        const auto model = store_->durationPredictor();
        const auto result = runModel(*model,
                                     {{"d_en", dEnInput},
                                      {"s", Arrays::makeFloat32(style.s128, {1, 128})},
                                      {"text_mask", Arrays::makeFloat32(Floats(rows, 0.0f), {1, n})}},
                                     "duration_predictor");
        const auto outputs = outputsInNameOrder(*model, *result, 2, "duration_predictor");
        durationFeatures = Arrays::extractFloats(*outputs[0]);
        logits = outputs[1];
    }
    // These features are token-major, [1, N, D], while the text encoder's are channel-major. The
    // flag passed to alignAndShift in step 9 depends on this.
    const auto durationChannels = static_cast<std::int64_t>(
        widthOf(durationFeatures.size(), rows, "duration_predictor.d", "[1, " + std::to_string(n) + ", D]"));
    const auto logitShape = Arrays::shape(*logits);
    // Only three-dimensional logits are judged here. Any other rank is left to roundDurations,
    // which throws invalidTensorShape for it.
    if (logitShape.size() == 3 && (logitShape[0] < 1 || logitShape[1] != n)) {
        throw StyleTTS2Error::invalidTensorShape("duration_predictor.duration_logits", "[1, " + std::to_string(n) + ", K]",
                                                 platform::ml::describeShape(logitShape));
    }
    if (logitShape.size() == 3) {
        // This has to run before roundDurations, which sums sigmoids into whole frame counts,
        // something a NaN cannot become. Only the first batch is examined because only that one is
        // read later.
        bool finite = true;
        if (logits->dataType() == platform::ml::MLMultiArrayDataType::float32 && logits->isContiguous()) {
            // The first batch leads the packed values.
            const float* values = logits->data<float>();
            finite = std::all_of(values, values + logitShape[1] * logitShape[2], [](float v) { return std::isfinite(v); });
        } else {
            // The slow path for other data types or padded rows goes through the strides value by
            // value and stops at the first non-finite one.
            for (std::int64_t t = 0; t < logitShape[1] && finite; ++t)
                for (std::int64_t k = 0; k < logitShape[2] && finite; ++k) finite = std::isfinite(logits->value({0, t, k}));
        }
        if (!finite) throw StyleTTS2Error::inferenceFailed("duration_predictor", "non-finite duration logits");
    }

    // 8. Alignment.
    const auto durations = Ops::roundDurations(*logits);
    // Each duration is at least one frame, so there are at least as many frames as tokens.
    const std::int64_t frames = Ops::alignedFrames(durations);
    logger_.info("StyleTTS2 alignment: " + std::to_string(n) + " tokens \u2192 " + std::to_string(frames) + " frames");

    // 9. Token features to frames (features times the alignment), each channel one frame later.
    Floats en = Ops::alignAndShift(durationFeatures, durationChannels, n, true, durations);
    // Passes false because t_en is channel-major. Both calls use the same durations, which keeps
    // the two feature sets on one frame axis.
    Floats asr = Ops::alignAndShift(tEn, textChannels, n, false, durations);

    // 10. F0, energy and harmonic source.
    std::vector<Array> curves;
    {
        const auto model = store_->fusedF0nHarSource();
        // `en` is moved into the input array and must not be read afterwards; the same holds for
        // `asr` in the next stage.
        const auto result = runModel(*model,
                                     {{"en", takenOver(std::move(en), {1, durationChannels, frames})},
                                      {"s", Arrays::makeFloat32(style.s128, {1, 128})}},
                                     "fused_f0n_har_source");
        curves = outputsInNameOrder(*model, *result, 3, "fused_f0n_har_source");
    }
    // By name order the three outputs are F0, energy and the harmonic source. Their counts give
    // the flat shapes in which they are handed on, whatever shape the model reported.
    const auto f0Count = static_cast<std::int64_t>(curves[0]->count());
    const auto energyCount = static_cast<std::int64_t>(curves[1]->count());
    const auto harmonicCount = static_cast<std::int64_t>(curves[2]->count());

    // 11. Decoder pre.
    Array xPre;
    {
        const auto model = store_->decoderPre();
        const auto result = runModel(*model,
                                     {{"asr", takenOver(std::move(asr), {1, textChannels, frames})},
                                      {"f0_pred", handedOn(curves[0], {1, f0Count})},
                                      {"n_pred", handedOn(curves[1], {1, energyCount})},
                                      {"ref", Arrays::makeFloat32(style.ref128, {1, 128})}},
                                     "decoder_pre");
        xPre = singleOutput(*model, *result, "decoder_pre");
    }
    // The output must hold two positions per frame across 512 channels, so 3 frames need 3072
    // values. Without this check a wrong count would surface in handedOn as std::invalid_argument,
    // without a stage name.
    if (countOf(*xPre) != static_cast<std::size_t>(512 * 2 * frames)) {
        throw StyleTTS2Error::invalidTensorShape("decoder_pre.x_pre", dims({1, 512, 2 * frames}), countText(countOf(*xPre)));
    }

    // 12. Decoder upsample.
    Floats waveform;
    {
        const auto model = store_->decoderUpsample();
        // The harmonic source from step 10 is used only now, which is why the curves outlive the
        // block that produced them.
        const auto result = runModel(*model,
                                     {{"x_pre", handedOn(xPre, {1, 512, 2 * frames})},
                                      {"ref", Arrays::makeFloat32(style.ref128, {1, 128})},
                                      {"har_source", handedOn(curves[2], {1, 1, harmonicCount})}},
                                     "decoder_upsample");
        waveform = Arrays::extractFloats(*singleOutput(*model, *result, "decoder_upsample"));
    }

    // 13. Tail trim.
    const auto trim = static_cast<std::size_t>(StyleTTS2Constants::tailTrimSamples);
    // The sizes are unsigned, so subtracting from a waveform shorter than the trim would wrap to a
    // huge length. Such a waveform, or one exactly as long as the trim, becomes empty.
    waveform.resize(waveform.size() > trim ? waveform.size() - trim : 0);
    return waveform;
}

}  // namespace vocalith
