/*
 * Runs one text through the three models: prefill reads the whole prompt, decode produces one
 * token at a time, and the codec turns the resulting codes into samples. Prefill's key and value
 * arrays are copied into a fresh decode state before the first step, and its logits feed the first
 * draw. Each later step feeds back the token just drawn with its position and returns the logits
 * for the next draw. The loop ends at the end token or the context limit. Stop requests are polled
 * between predictions.
 */
#include "Vocalith/synthesis/neutts/NeuTtsSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"
#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace ml = platform::ml;
using Clock = std::chrono::steady_clock;
using Arrays = std::map<std::string, std::shared_ptr<ml::MLMultiArray>>;

namespace {

// Works on the steady clock, so a change of the system time does not distort the timings.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Absence and a wrong type both give null, which lets the caller name the output in its own error.
std::shared_ptr<ml::MLMultiArray> outputArray(const ml::MLFeatureProvider& outputs, const std::string& name) {
    const auto value = outputs.featureValue(name);
    if (!value || value->type() != ml::MLFeatureType::multiArray) return nullptr;
    return value->multiArrayValue();
}

// The shape must have room for all the values; each is narrowed to 32 bits.
std::shared_ptr<ml::MLMultiArray> int32Array(std::vector<std::int64_t> shape, std::span<const std::int64_t> values) {
    auto array = ml::MLMultiArray::make(std::move(shape), ml::MLMultiArrayDataType::int32);
    auto* data = array->data<std::int32_t>();
    for (std::size_t i = 0; i < values.size(); ++i) data[i] = static_cast<std::int32_t>(values[i]);
    return array;
}

// Logits are read as one vector over the vocabulary; one that does not reach the end token is not
// the language model's.
std::vector<float> vocabularyLogits(const ml::MLMultiArray& array, const std::string& name, std::int64_t endToken) {
    if (array.count() <= endToken) throw NeuTtsSynthesizer::SynthesisError::missingOutput(name);
    return NeuTtsSynthesizer::floatArray(array);
}

// A prediction already running is not interrupted; the request takes effect at the next call of
// this function.
void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

}  // namespace

NeuTtsSynthesizer::SynthesisError::SynthesisError(Case c, std::string payload, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), payload_(std::move(payload)) {}

NeuTtsSynthesizer::SynthesisError NeuTtsSynthesizer::SynthesisError::missingOutput(std::string name) {
    std::string text = "Model output '" + name + "' missing or has unexpected type";
    return SynthesisError(Case::missingOutput, std::move(name), std::move(text));
}

NeuTtsSynthesizer::SynthesisError NeuTtsSynthesizer::SynthesisError::noSpeechGenerated() {
    return SynthesisError(Case::noSpeechGenerated, {}, "The language model produced no speech tokens");
}

std::vector<float> NeuTtsSynthesizer::floatArray(const ml::MLMultiArray& array) {
    const auto type = array.dataType();
    if (type != ml::MLMultiArrayDataType::float16 && type != ml::MLMultiArrayDataType::float32)
        throw SynthesisError::missingOutput("unexpected dataType " + std::to_string(static_cast<std::int32_t>(type)));
    std::vector<float> out(static_cast<std::size_t>(array.count()));
    // Adjacent elements allow a bulk copy. The type check above leaves float16 as the only other
    // case here.
    if (array.isContiguous()) {
        if (type == ml::MLMultiArrayDataType::float32)
            std::memcpy(out.data(), array.data<float>(), out.size() * sizeof(float));
        else
            ml::convertHalfToFloat(array.data<ml::Float16>(), out.data(), out.size());
    } else {
        // Padded or transposed: the logical order is what the values mean.
        for (std::int64_t i = 0; i < array.count(); ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(array[i]);
    }
    return out;
}

// Splits the two prefill arrays, which hold all layers back to back, into the decode state's
// per-layer half-precision buffers. Both arrays are checked before the first write, so a wrong
// size or type leaves the state untouched.
void NeuTtsSynthesizer::loadPrefillCache(ml::MLState& state, const ml::MLMultiArray& kvK, const ml::MLMultiArray& kvV) {
    constexpr std::int64_t layers = NeuTtsConstants::layerCount;
    for (const auto* source : {&kvK, &kvV}) {
        const std::string name = source == &kvK ? "kv_k" : "kv_v";
        const auto type = source->dataType();
        if (source->count() != layers * layerBlock ||
            (type != ml::MLMultiArrayDataType::float32 && type != ml::MLMultiArrayDataType::float16))
            throw SynthesisError::missingOutput(name);
    }
    for (std::int64_t l = 0; l < layers; ++l) {
        for (const auto* source : {&kvK, &kvV}) {
            // The names run from "kv_k_0" and "kv_v_0" to "kv_k_27" and "kv_v_27".
            const std::string name = (source == &kvK ? "kv_k_" : "kv_v_") + std::to_string(l);
            const std::int64_t first = l * layerBlock;
            try {
                state.withMultiArray(name, [&](ml::MLMultiArray& buffer) {
                    // The raw copies below write layerBlock half floats without further checks, so
                    // the buffer must have exactly that size and type.
                    if (buffer.count() != layerBlock || buffer.dataType() != ml::MLMultiArrayDataType::float16)
                        throw SynthesisError::missingOutput(name);
                    if (buffer.isContiguous() && source->isContiguous()) {
                        auto* destination = buffer.data<ml::Float16>();
                        if (source->dataType() == ml::MLMultiArrayDataType::float32)
                            ml::convertFloatToHalf(source->data<float>() + first, destination, layerBlock);
                        else
                            std::memcpy(destination, source->data<ml::Float16>() + first, layerBlock * sizeof(ml::Float16));
                    } else {
                        // Goes through logical indices, since with gaps or another axis order in
                        // either array a raw copy would put values in the wrong places.
                        for (std::int64_t i = 0; i < layerBlock; ++i) buffer.setValue(i, (*source)[first + i]);
                    }
                });
            } catch (const std::out_of_range&) {
                // A std::out_of_range raised during the access is reported as a missing output
                // under the buffer's name.
                throw SynthesisError::missingOutput(name);
            }
        }
    }
}

// Keeps the k largest logits in slots, turns them into softmax weights and draws one with a single
// random number. A topK below 1 keeps all candidates. rng is advanced only when a draw takes
// place.
std::int64_t NeuTtsSynthesizer::sampleTopK(std::span<const float> logits, int topK,
                                           std::optional<std::int64_t> suppressedToken, std::uint64_t& rng,
                                           float temperature) {
    const auto count = static_cast<std::int64_t>(logits.size());
    // A suppressed id outside the logits counts as none, so it does not reduce the number of
    // candidates.
    const bool suppressing = suppressedToken && *suppressedToken >= 0 && *suppressedToken < count;
    const std::int64_t candidates = count - (suppressing ? 1 : 0);
    if (candidates < 1) throw SynthesisError::missingOutput("logits");
    // More slots than candidates would keep slots that no id ever fills.
    const std::int64_t k = topK < 1 ? candidates : std::min<std::int64_t>(topK, candidates);

    constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();
    // Id -1 marks an empty slot; the starting value of minus infinity lets any larger logit claim
    // it.
    std::vector<float> values(static_cast<std::size_t>(k), negativeInfinity);
    std::vector<std::int64_t> ids(static_cast<std::size_t>(k), -1);
    // m is the index of the smallest slot, the next to be replaced. For k = 2 and logits 1, 3, 2
    // the slots go from (1, empty) to (1, 3) to (2, 3), which leaves ids 2 and 1.
    std::size_t m = 0;
    std::int64_t firstCandidate = -1;
    // Most of a large vocabulary never beats the smallest slot: a run of 16 of which none does is
    // passed over in one vectorisable test (the slots cannot change inside it, and the suppressed id
    // could only have been refused). The first run is read id by id, for the first candidate.
    constexpr std::int64_t run = 16;
    for (std::int64_t i = 0; i < count;) {
        const std::int64_t end = std::min(i + run, count);
        // A last run shorter than 16 is also read id by id.
        if (end - i == run && firstCandidate >= 0) {
            const float smallest = values[m];
            const float* x = logits.data() + i;
            bool beats = false;
            // The same strict comparison as in the loop below, so skipping a run cannot change the
            // result. There is no early exit, which keeps the test vectorisable.
            for (std::int64_t j = 0; j < run; ++j) beats |= x[j] > smallest;
            if (!beats) {
                i = end;
                continue;
            }
        }
        for (; i < end; ++i) {
            if (suppressing && i == *suppressedToken) continue;
            if (firstCandidate < 0) firstCandidate = i;
            const float v = logits[static_cast<std::size_t>(i)];
            // Written as a negation so that NaN is refused as well. A value equal to the smallest
            // slot does not replace it.
            if (!(v > values[m])) continue;
            values[m] = v;
            ids[m] = i;
            // The smallest slot must be found again after each replacement; with k = 1 it stays
            // slot 0 and the loop is a plain maximum search.
            if (k > 1) m = static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
        }
    }
    // Slots still empty (logits of minus infinity or NaN) take no part.
    std::size_t filled = 0;
    while (filled < ids.size() && ids[filled] >= 0) ++filled;
    if (filled < ids.size()) {
        std::vector<float> keptValues;
        std::vector<std::int64_t> keptIds;
        for (std::size_t s = 0; s < ids.size(); ++s)
            if (ids[s] >= 0) {
                // Value and id are copied together, since the draw below pairs them by index.
                keptValues.push_back(values[s]);
                keptIds.push_back(ids[s]);
            }
        values = std::move(keptValues);
        ids = std::move(keptIds);
    }
    // No logit was above minus infinity: the lowest permitted id is returned.
    if (ids.empty()) return firstCandidate;

    // The floor avoids a division by zero. At temperature 0 a logit 0.001 below the maximum gets
    // exp(-1000), which is 0 in float, so the choice is practically greedy.
    const float tau = std::max(temperature, 0.000001f);
    const float inverse = 1.0f / tau;
    const float maximum = *std::max_element(values.begin(), values.end());
    std::vector<float> weights(values.size());
    float sum = 0;
    for (std::size_t s = 0; s < values.size(); ++s) {
        // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow. Values 2
        // and 3 at temperature 1 give 0.368 and 1, after division by the sum about 0.269 and
        // 0.731.
        weights[s] = std::exp((values[s] - maximum) * inverse);
        sum += weights[s];
    }
    // A logit of plus infinity makes the sum NaN, which this negated test also catches; the first
    // slot is then returned.
    if (!(sum > 0)) return ids[0];
    for (auto& w : weights) w /= sum;

    const std::uint64_t z = splitMix64Next(rng);
    // The top 53 bits scaled by 2^-53 give a uniform number from 0 up to 1.
    float r = static_cast<float>(static_cast<double>(z >> 11) * 0x1.0p-53);
    for (std::size_t s = 0; s < weights.size(); ++s) {
        // Walks the cumulative weights: with 0.269 and 0.731, r = 0.2 ends in the first slot,
        // while r = 0.5 leaves 0.231 and ends in the second.
        r -= weights[s];
        if (!(r > 0)) return ids[s];
    }
    // Reached when rounding leaves r slightly above 0 after the last weight.
    return ids.back();
}

std::vector<float> NeuTtsSynthesizer::decodeCodes(const std::vector<std::int64_t>& codes) const {
    // The codec input holds at most maxCodecCodes codes; only the leading ones are decoded when
    // there are more.
    const auto n = std::min<std::size_t>(codes.size(), NeuTtsConstants::maxCodecCodes);
    auto input = int32Array({1, static_cast<std::int64_t>(n)}, std::span(codes).first(n));
    const auto outputs = models_.codec->prediction(ml::MLDictionaryFeatureProvider(Arrays{{"codes", input}}));
    const auto audio = outputArray(*outputs, "audio");
    if (!audio) throw SynthesisError::missingOutput("audio");
    return floatArray(*audio);
}

NeuTtsSynthesisOutput NeuTtsSynthesizer::synthesize(const std::string& text, const std::string& speaker,
                                                    const std::string& emotion, float temperature, int topK,
                                                    std::uint64_t seed, std::stop_token stop) const {
    const auto& speakers = NeuTtsConstants::speakers;
    // Checked before the name becomes part of a file path, so only listed speakers reach the file
    // system.
    if (std::find(speakers.begin(), speakers.end(), speaker) == speakers.end())
        throw NeuTtsPrompt::PromptError::unknownSpeaker(speaker);

    const auto referenceText = platform::paths::readModelFolderFile(models_.repoDir / "samples" / (speaker + ".json"),
                                                                    "read speaker reference");
    const auto reference = NeuTtsPrompt::SpeakerReference::decode(referenceText);
    const auto& tokenizer = *models_.tokenizer;
    const auto prompt = NeuTtsPrompt::build(text, reference, emotion, tokenizer);
    // Looked up before the first prediction, so a tokenizer without this token fails before any
    // model runs.
    const std::int64_t endToken = NeuTtsPrompt::specialTokenId("<|SPEECH_GENERATION_END|>", tokenizer);
    throwIfStopped(stop);

    NeuTtsSynthesisOutput result;
    const auto prefillStart = Clock::now();
    auto inputIds = ml::MLMultiArray::make({1, NeuTtsConstants::prefillLength}, ml::MLMultiArrayDataType::int32);
    // The input always has 768 places, and build has made sure that the prompt fits. input_len
    // carries the real length, since the shape does not show it.
    std::copy(prompt.begin(), prompt.end(), inputIds->data<std::int32_t>());
    const std::int64_t promptLength = static_cast<std::int64_t>(prompt.size());
    auto inputLen = int32Array({1}, std::span(&promptLength, 1));
    const auto prefillOutputs = models_.prefill->prediction(
        ml::MLDictionaryFeatureProvider(Arrays{{"input_ids", inputIds}, {"input_len", inputLen}}));
    const auto logitsLast = outputArray(*prefillOutputs, "logits_last");
    const auto kvK = outputArray(*prefillOutputs, "kv_k");
    const auto kvV = outputArray(*prefillOutputs, "kv_v");
    if (!logitsLast || !kvK || !kvV) throw SynthesisError::missingOutput("logits_last/kv_k/kv_v");
    result.prefillSeconds = secondsSince(prefillStart);

    // A new state for each call keeps one request's cache out of the next. It must be filled
    // before the first decode step, which continues from the prompt's keys and values.
    const auto state = models_.decode->makeState();
    loadPrefillCache(*state, *kvK, *kvV);
    throwIfStopped(stop);

    const auto decodeStart = Clock::now();
    auto logits = vocabularyLogits(*logitsLast, "logits_last", endToken);
    std::vector<std::int64_t> generated;
    // A local copy of the seed: the same seed starts the same series of random numbers.
    std::uint64_t rng = seed;
    constexpr std::int64_t lastPosition = NeuTtsConstants::maxContext - 1;
    auto tokenInput = ml::MLMultiArray::make({1, 1}, ml::MLMultiArrayDataType::int32);
    auto position = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::int32);
    // p is the position of the token about to be fed, and the first one follows the prompt. A full
    // prompt of 768 leaves positions 768 to 2046, at most 1279 draws.
    for (std::int64_t p = promptLength; p < lastPosition;) {
        // The end token is barred from the first 50 draws, so it can come at the earliest as token
        // 51.
        const bool suppress = static_cast<int>(generated.size()) < NeuTtsConstants::minNewTokens;
        const std::int64_t t = sampleTopK(logits, topK, suppress ? std::optional(endToken) : std::nullopt, rng,
                                          temperature);
        // Stored before the end test, so the end token is included in generatedTokenCount.
        generated.push_back(t);
        if (t == endToken) break;
        throwIfStopped(stop);
        // The two input arrays are reused and overwritten before each prediction. One token is
        // enough as input because the state holds the earlier ones.
        tokenInput->data<std::int32_t>()[0] = static_cast<std::int32_t>(t);
        position->data<std::int32_t>()[0] = static_cast<std::int32_t>(p);
        const auto outputs =
            models_.decode->prediction(ml::MLDictionaryFeatureProvider(Arrays{{"input_ids", tokenInput}, {"cur_len", position}}),
                                       *state);
        const auto stepLogits = outputArray(*outputs, "logits");
        if (!stepLogits) throw SynthesisError::missingOutput("logits");
        logits = vocabularyLogits(*stepLogits, "logits", endToken);
        ++p;
    }
    result.decodeSeconds = secondsSince(decodeStart);
    result.generatedTokenCount = static_cast<int>(generated.size());

    // Ids that are not speech tokens drop out here, so codeCount can be lower than
    // generatedTokenCount.
    const auto codes = NeuTtsPrompt::speechCodes(generated, tokenizer);
    if (codes.empty()) throw SynthesisError::noSpeechGenerated();
    result.codeCount = static_cast<int>(codes.size());
    // Last poll: once the codec prediction starts, the call runs to its end.
    throwIfStopped(stop);

    const auto codecStart = Clock::now();
    result.samples = decodeCodes(codes);
    result.codecSeconds = secondsSince(codecStart);
    return result;
}

}  // namespace vocalith
