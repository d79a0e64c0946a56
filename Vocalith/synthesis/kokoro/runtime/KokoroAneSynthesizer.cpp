/*
 * Turns one chunk of token ids into audio by running seven models in a fixed order, and joins the
 * results of several chunks into one. The ids give bert_dur, then durations with d and t_en, then
 * en and asr, then the F0 and N curves, then x_source_0 and x_source_1, then x_pre, and at last
 * the samples. Between stages the outputs are brought to the element type the next stage is given,
 * and a stop request is looked for. Nothing is kept from one call to the next: models are fetched
 * from the caller's store, one lookup per stage.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneMultiArray.h"
#include "platform/core/Error.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using ArrayPtr = std::shared_ptr<MLMultiArray>;
using Inputs = std::map<std::string, ArrayPtr>;

namespace {

// Cancellation is polled, so a stop that arrives during a prediction takes effect at the next call
// of this, unless the prediction itself reports it.
void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

std::vector<std::int64_t> shapeOf(const MLMultiArray& array) { return array.shape(); }

// Runs one stage's model and records its time (the prediction only, not the inputs' building).
std::shared_ptr<MLFeatureProvider> runStage(KokoroAneStage stage, const platform::ml::MLModel& model,
                                            const Inputs& inputs, double& elapsedMs) {
    const platform::ml::MLDictionaryFeatureProvider provider(inputs);
    const auto start = std::chrono::steady_clock::now();
    try {
        auto output = model.prediction(provider, platform::ml::MLPredictionOptions{});
        // Written only once the prediction has returned, so a stage that throws leaves its timing
        // as it was.
        elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return output;
    } catch (const platform::CancellationError&) {
        // Kept apart from predictionFailed so that a caller can tell a requested stop from a stage
        // that broke.
        throw platform::CancellationError();
    } catch (const platform::Error& e) {
        throw KokoroAneError::predictionFailed(std::string(stage.rawValue()), e);
    } catch (const std::exception&) {
        // Exceptions of other types are first turned into a platform error, so predictionFailed
        // carries a cause whichever handler raised it.
        throw KokoroAneError::predictionFailed(std::string(stage.rawValue()),
                                               *platform::errorFromException(std::current_exception()));
    }
}

ArrayPtr outputArray(const MLFeatureProvider& output, const std::string& name, KokoroAneStage stage) {
    const auto value = output.featureValue(name);
    // A missing output and one that holds no array are reported alike, as "nil" under the stage's
    // name.
    if (!value || !value->multiArrayValue())
        throw KokoroAneError::unexpectedOutputShape(std::string(stage.rawValue()), "MLMultiArray for '" + name + "'",
                                                    "nil");
    return value->multiArrayValue();
}

// Runs the conversion even when the output already is Float16, unlike float32Input, which can hand
// back the same array.
ArrayPtr float16Output(const MLFeatureProvider& output, const std::string& name, KokoroAneStage stage) {
    const auto array = outputArray(output, name, stage);
    return convertToFloat16MultiArray(shapeOf(*array), *array);
}

// A Float32 input: an output that already is a dense Float32 array is passed on as it is (models
// only read their inputs), anything else is converted into a new array.
ArrayPtr float32Input(const ArrayPtr& array) {
    if (array->dataType() == platform::ml::MLMultiArrayDataType::float32 && isDenseRowMajor(*array)) return array;
    return convertToFloat32MultiArray(shapeOf(*array), *array);
}
ArrayPtr float16Copy(const MLMultiArray& array) { return convertToFloat16MultiArray(shapeOf(array), array); }

std::string countText(std::size_t n) { return std::to_string(n); }

}  // namespace

std::vector<std::int32_t> KokoroAneSynthesizer::roundedDurations(std::span<const float> durations) {
    std::vector<std::int32_t> frames;
    frames.reserve(durations.size());
    for (float value : durations) {
        // Must come before the clamp: an infinity would pass as a plausible 2000 frames, and a NaN
        // has no defined conversion to an integer.
        if (!std::isfinite(value)) throw KokoroAneError::nonFiniteModelOutput("postAlbert", "duration");
        // A predicted 0.3 rounds to 0 and is raised to 1, so each token keeps at least one frame;
        // 2.5 becomes 3, and 5000 is cut to 2000.
        const float rounded = std::clamp(std::round(value), static_cast<float>(minFramesPerToken),
                                         static_cast<float>(maxFramesPerToken));
        frames.push_back(static_cast<std::int32_t>(rounded));
    }
    return frames;
}

KokoroAneSynthesisResult KokoroAneSynthesizer::synthesize(std::span<const std::int32_t> inputIds,
                                                          std::span<const float> styleS,
                                                          std::span<const float> styleTimbre, float speed,
                                                          KokoroAneStageModels& store, std::stop_token stop) {
    // The style arrays below are made with the fixed shape {1, 128}, while a span of any length
    // can be passed in, so both lengths are checked before anything is built.
    if (styleS.size() != styleLength)
        throw KokoroAneError::invalidVoicePack("style_s must be length 128, got " + countText(styleS.size()));
    if (styleTimbre.size() != styleLength)
        throw KokoroAneError::invalidVoicePack("style_timbre must be length 128, got " + countText(styleTimbre.size()));
    checkCancellation(stop);

    const auto tokens = static_cast<std::int64_t>(inputIds.size());
    // The chunk is a batch of one at its true length, without padding, so the mask marks every
    // token as present.
    const std::vector<std::int32_t> ones(inputIds.size(), 1);
    const auto ids = makeInt32MultiArray({1, tokens}, inputIds);
    const auto mask = makeInt32MultiArray({1, tokens}, ones);
    const auto styleS16 = makeFloat16MultiArray({1, 128}, styleS);
    // The timbre is needed in two element types: the noise stage gets Float32, the vocoder
    // Float16.
    const auto timbre32 = makeFloat32MultiArray({1, 128}, styleTimbre);
    const auto timbre16 = makeFloat16MultiArray({1, 128}, styleTimbre);
    const float speedValue[] = {speed};
    const auto speedArray = makeFloat16MultiArray({1}, speedValue);

    KokoroAneStageTimings timings;
    auto run = [&](KokoroAneStage stage, const Inputs& inputs, double& elapsedMs) {
        // The shared pointer keeps the model alive while it runs, even if the store drops it
        // meanwhile. As the lookup is repeated for each stage, a store emptied between two stages
        // makes the next one throw modelNotLoaded.
        const auto model = store.stageModel(stage);
        return runStage(stage, *model, inputs, elapsedMs);
    };

    const auto albert = run(KokoroAneStage::albert, {{"input_ids", ids}, {"attention_mask", mask}}, timings.albert);
    const auto bertDur = float16Output(*albert, "bert_dur", KokoroAneStage::albert);
    checkCancellation(stop);

    const auto post = run(KokoroAneStage::postAlbert,
                          {{"bert_dur", bertDur}, {"input_ids", ids}, {"style_s", styleS16}, {"speed", speedArray},
                           {"attention_mask", mask}},
                          timings.postAlbert);
    const auto durationValues = floatValues(*outputArray(*post, "duration", KokoroAneStage::postAlbert));
    auto durations = roundedDurations(durationValues);
    // The 64-bit start value makes the whole sum 64-bit. The limit per token does not bound the
    // total: two tokens of 1200 and 900 frames are each allowed, yet their 2100 exceed the cap of
    // 2000 and the chunk is refused before alignment runs. A total of exactly 2000 passes.
    const std::int64_t frames = std::accumulate(durations.begin(), durations.end(), std::int64_t{0});
    if (frames > maxAcousticFrames) throw KokoroAneError::acousticFramesExceedCap(frames, maxAcousticFrames);
    // Alignment gets the rounded whole counts, not the raw predictions, so the durations and frame
    // total in the result are the ones it worked with.
    const auto predDur = makeInt32MultiArray({1, static_cast<std::int64_t>(durations.size())}, durations);
    const auto d = float16Output(*post, "d", KokoroAneStage::postAlbert);
    const auto tEn = float16Output(*post, "t_en", KokoroAneStage::postAlbert);
    checkCancellation(stop);

    const auto alignment =
        run(KokoroAneStage::alignment, {{"pred_dur", predDur}, {"d", d}, {"t_en", tEn}}, timings.alignment);
    const auto en = float16Output(*alignment, "en", KokoroAneStage::alignment);
    const auto asr = float16Output(*alignment, "asr", KokoroAneStage::alignment);
    checkCancellation(stop);

    const auto prosody = run(KokoroAneStage::prosody, {{"en", en}, {"style_s", styleS16}}, timings.prosody);
    // F0 and N are held as the model gave them, because F0 goes on in two types: Float32 to the
    // noise stage and Float16 to the vocoder.
    const auto f0 = outputArray(*prosody, "F0", KokoroAneStage::prosody);
    const auto n = outputArray(*prosody, "N", KokoroAneStage::prosody);
    checkCancellation(stop);
    const auto f0Float32 = float32Input(f0);

    const auto noise =
        run(KokoroAneStage::noise, {{"F0_curve", f0Float32}, {"style_timbre", timbre32}}, timings.noise);
    checkCancellation(stop);
    // Converted from the prosody output itself rather than from the Float32 array given to the
    // noise stage.
    const auto f0Float16 = float16Copy(*f0);
    const auto nFloat16 = float16Copy(*n);
    const auto source0 = float16Output(*noise, "x_source_0", KokoroAneStage::noise);
    const auto source1 = float16Output(*noise, "x_source_1", KokoroAneStage::noise);

    const auto vocoder = run(KokoroAneStage::vocoder,
                             {{"asr", asr}, {"F0_curve", f0Float16}, {"N_pred", nFloat16}, {"x_source_0", source0},
                              {"x_source_1", source1}, {"style_timbre", timbre16}},
                             timings.vocoder);
    checkCancellation(stop);
    const auto xPre = float32Input(outputArray(*vocoder, "x_pre", KokoroAneStage::vocoder));

    const auto tail = run(KokoroAneStage::tail, {{"x_pre", xPre}}, timings.tail);
    auto samples = floatValues(*outputArray(*tail, "audio", KokoroAneStage::tail));
    // A model mis-executed by the runtime can give NaN audio; it is no successful synthesis.
    if (!std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); }))
        throw KokoroAneError::nonFiniteModelOutput("tail", "audio");

    // The token and frame counts were taken earlier, so moving the samples and durations out here
    // does not affect them.
    return KokoroAneSynthesisResult(std::move(samples), sampleRate, tokens, frames, timings,
                                    std::vector<std::int32_t>(inputIds.begin(), inputIds.end()),
                                    std::move(durations), std::nullopt, "", false);
}

KokoroAneSynthesisResult mergeSynthesisResults(std::vector<KokoroAneSynthesisResult> results) {
    // The final argument seeds the && over usedFastVocoder below: true is neutral for a non-empty
    // list, and an empty list ends as false.
    KokoroAneSynthesisResult merged({}, results.empty() ? KokoroAneSynthesizer::sampleRate : results.front().sampleRate,
                                    0, 0, {}, {}, {}, std::nullopt, "", !results.empty());
    for (auto& r : results) {
        // Chunks are butted together with no gap or crossfade: 24000 and 12000 samples give 36000.
        // Their rates are not compared; the first one stands for the whole.
        merged.samples.insert(merged.samples.end(), r.samples.begin(), r.samples.end());
        merged.inputIds.insert(merged.inputIds.end(), r.inputIds.begin(), r.inputIds.end());
        merged.predictedDurations.insert(merged.predictedDurations.end(), r.predictedDurations.begin(),
                                         r.predictedDurations.end());
        merged.encoderTokens += r.encoderTokens;
        merged.acousticFrames += r.acousticFrames;
        auto& t = merged.timings;
        const auto& u = r.timings;
        t.albert += u.albert;
        t.postAlbert += u.postAlbert;
        t.alignment += u.alignment;
        t.prosody += u.prosody;
        t.noise += u.noise;
        t.vocoder += u.vocoder;
        t.tail += u.tail;
        t.nativeSource += u.nativeSource;
        t.decoder += u.decoder;
        t.generator += u.generator;
        // One chunk without the fast vocoder turns the flag false for good, whatever follows.
        merged.usedFastVocoder = merged.usedFastVocoder && r.usedFastVocoder;
    }
    return merged;
}

}  // namespace vocalith
