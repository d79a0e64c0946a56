/*
 * Generates speech tokens from text with a language model and hands them to the flow and vocoder
 * stage. synthesize lays voice, text and start-token embeddings into one prefill input, moves the
 * resulting caches into a decode state, then alternates sampleToken with one decode call until a
 * stop token or the step limit. Each sampled token is embedded and fed back at the next position,
 * so the sampled list and curLen must advance together. One random state, seeded by the caller,
 * runs through sampling and on into the flow stage, so an added or removed draw changes everything
 * after it.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxConstants.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using NK = ChatterboxNanoConstants;

namespace {

constexpr std::int64_t nanoVocab = NK::outputVocabSize;
constexpr std::int64_t nanoHidden = NK::hiddenSize;
// Elements in one layer of the key cache, and likewise of the value cache. The cast on the first
// factor keeps the whole product in 64 bits.
constexpr std::int64_t nanoLayerBlock = std::int64_t{NK::kvHeads} * NK::maxContext * NK::headDim;  // 1,179,648
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Weights exp(x - max), 0 for -inf; returns their sum.
float softmaxWeights(const std::vector<float>& logits, std::vector<float>& weights) {
    weights.assign(logits.size(), 0.0f);
    // Subtracting the maximum gives the largest logit weight 1, so the exponential cannot
    // overflow. Logits 2, 1 and -inf give weights 1, 0.368 and 0 with sum 1.368. The weights are
    // not normalized; callers divide by the sum or scale their draw by it.
    float maximum = minusInfinity;
    for (float x : logits) maximum = std::max(maximum, x);
    float sum = 0.0f;
    // The test also covers input that is entirely -inf, where x - maximum would be NaN; the sum is
    // then 0.
    for (std::size_t i = 0; i < logits.size(); ++i)
        if (logits[i] != minusInfinity) sum += (weights[i] = chatterboxExp(logits[i] - maximum));
    return sum;
}

// The model's logits, exactly one per output token: a sampled index must stay a speech table row.
std::vector<float> readLogits(const MLMultiArray& array, const char* stage) {
    chatterboxRequireExactCount(array, nanoVocab, std::string(stage) + " output \"logits\"");
    return chatterboxFloatArray(array);
}

}  // namespace

// stage_ is built from models_, so models_ has to stay declared before it in the class.
ChatterboxNanoSynthesizer::ChatterboxNanoSynthesizer(Models models)
    : models_(std::move(models)),
      stage_(models_.flow, models_.vocoder, models_.voice, models_.capacity.flowTokenBucket(),
             models_.capacity.melFrameBucket()) {}

int ChatterboxNanoSynthesizer::sampleToken(std::vector<float>& logits, const std::vector<int>& previousTokens, int topK,
                                           std::uint64_t& rng, float temperature, float topP, float repetitionPenalty) {
    const std::size_t count = logits.size();
    // Zero and negative temperatures skip the scaling, which avoids a division by zero but does
    // not turn sampling into picking the largest logit. At 0.8 the factor is 1.25, so a logit of 2
    // becomes 2.5.
    if (temperature > 0.0f && temperature != 1.0f) {
        const float scale = 1.0f / temperature;
        for (float& x : logits) x *= scale;
    }
    // A topK below 1, or one that covers the whole vocabulary, turns this filter off. Ties with
    // the threshold survive: logits 5, 3, 3, 1 with topK 2 give threshold 3 and keep three
    // candidates.
    if (topK >= 1 && count > static_cast<std::size_t>(topK)) {
        // The k-th largest logit; a selection, not a sort of all 6,563.
        std::vector<float> sorted = logits;
        const auto kth = sorted.begin() + (topK - 1);
        std::nth_element(sorted.begin(), kth, sorted.end(), std::greater<>());
        const float threshold = *kth;
        for (float& x : logits)
            if (x < threshold) x = minusInfinity;
    }
    std::vector<float> weights;
    if (topP < 1.0f && count) {
        // Candidates by falling weight, ties in index order. Only the positive weights are sorted:
        // the others would come last and add nothing to the running sum, and they fall whenever
        // the cut is made.
        const float sum = softmaxWeights(logits, weights);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < count; ++i)
            if (weights[i] > 0.0f) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
        float running = 0.0f;
        // The candidate that reaches topP is itself kept, so at least one survives the cut. Shares
        // 0.5, 0.3 and 0.2 with topP 0.7 run to 0.5, then 0.8, and the first two stay. If rounding
        // keeps the total below topP, nothing is cut.
        for (std::size_t i = 0; i < order.size(); ++i) {
            running += weights[order[i]] / sum;
            if (running >= topP) {
                std::vector<bool> kept(count, false);
                for (std::size_t j = 0; j <= i; ++j) kept[order[j]] = true;
                for (std::size_t j = 0; j < count; ++j)
                    if (!kept[j]) logits[j] = minusInfinity;
                break;
            }
        }
    }
    // Applied after top-k and top-p, so the penalty changes the odds among the survivors but not
    // which tokens survive. The seen flags make it count once per token, however often that token
    // occurred.
    if (repetitionPenalty != 1.0f) {
        std::vector<bool> seen(count, false);
        for (int t : previousTokens) {
            if (t < 0 || static_cast<std::size_t>(t) >= count || seen[static_cast<std::size_t>(t)]) continue;
            seen[static_cast<std::size_t>(t)] = true;
            float& x = logits[static_cast<std::size_t>(t)];
            if (!std::isfinite(x)) continue;
            // Both branches lower the logit when the penalty is above 1: with 1.2, 2.4 becomes 2.0
            // and -1.0 becomes -1.2. Dividing a negative logit would raise it instead.
            x = x < 0 ? x * repetitionPenalty : x / repetitionPenalty;
        }
    }
    // Computed afresh, because the cut and the penalty have changed the logits since the top-p
    // weights were made.
    const float total = softmaxWeights(logits, weights);
    return chatterboxDrawIndex(weights, total * static_cast<float>(chatterboxUniform(rng)));
}

ChatterboxNanoSynthesisOutput ChatterboxNanoSynthesizer::synthesize(const std::string& text, float temperature, int topK,
                                                                    float topP, float repetitionPenalty,
                                                                    std::uint64_t seed, std::stop_token stop) const {
    const auto& textEmb = *models_.textEmb;
    const auto& speechEmb = *models_.speechEmb;
    const auto& voice = *models_.voice;
    const auto ids = models_.tokenizer->encode(ChatterboxNanoTokenizer::normalizePunctuation(text));
    const auto n = static_cast<std::int64_t>(ids.size());
    const std::int64_t c = voice.condEmb.rows;
    // Voice rows, text rows and one start-token row. With 100 voice rows and 20 text tokens, l is
    // 121 and the start token sits in row 120.
    const std::int64_t l = c + n + 1;
    if (l > NK::prefillLength) throw ChatterboxError::textTooLong(static_cast<int>(n), static_cast<int>(NK::prefillLength - 1 - c));

    // The array has the full prefill length whatever the text; input_len carries the number of
    // rows filled here.
    auto embeds = MLMultiArray::make({1, NK::prefillLength, nanoHidden}, MLMultiArrayDataType::float32);
    float* out = embeds->data<float>();
    std::copy_n(voice.condEmb.values.begin(), c * nanoHidden, out);
    for (std::int64_t j = 0; j < n; ++j)
        std::copy_n(textEmb.values.begin() + ids[static_cast<std::size_t>(j)] * textEmb.cols, nanoHidden, out + (c + j) * nanoHidden);
    // The start token comes last, so the prefill logits already predict the first speech token.
    std::copy_n(speechEmb.values.begin() + NK::startSpeechToken * speechEmb.cols, nanoHidden, out + (c + n) * nanoHidden);

    ChatterboxNanoSynthesisOutput output;
    chatterboxThrowIfStopped(stop);
    const auto prefillStart = std::chrono::steady_clock::now();
    const auto prefill = chatterboxPredict(*models_.prefill, {{"inputs_embeds", embeds}, {"input_len", chatterboxInt32Scalar(l)}});
    const auto logitsOut = chatterboxOutput(*prefill, "logits");
    const auto kvK = chatterboxOutput(*prefill, "kv_k");
    const auto kvV = chatterboxOutput(*prefill, "kv_v");
    if (!logitsOut || !kvK || !kvV) throw ChatterboxError::processingFailed("prefill outputs missing");
    output.prefillSeconds = chatterboxSecondsSince(prefillStart);
    // Checked before the caches are moved, so a wrongly sized output fails early.
    chatterboxRequireExactCount(*logitsOut, nanoVocab, "prefill output \"logits\"");

    // Caches move layer by layer into the state, converted to half precision on the way.
    const auto state = chatterboxTransferCaches(*models_.decode, *kvK, *kvV, NK::layerCount, nanoLayerBlock);
    const auto decodeStart = std::chrono::steady_clock::now();

    std::vector<float> logits = readLogits(*logitsOut, "prefill");
    auto stepEmbeds = MLMultiArray::make({1, 1, nanoHidden}, MLMultiArrayDataType::float32);
    auto curLen = chatterboxInt32Scalar(0);
    // The provider is built once around the two arrays; the loop rewrites their contents in place
    // before each prediction.
    const MLDictionaryFeatureProvider stepInput(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{{"inputs_embeds", stepEmbeds}, {"cur_len", curLen}});
    // The smaller of the context room left after the prompt and the token cap. When the context
    // decides, the last position written to curLen is maxContext - 2.
    const std::int64_t stepLimit = std::min<std::int64_t>(NK::maxContext - l - 1, NK::maxNewTokens);
    const int budget = models_.capacity.generationBudget(static_cast<int>(voice.promptTokens.size()));
    std::int64_t step = 1;

    std::uint64_t rng = seed;
    std::vector<int> sampled;
    std::vector<int> speech;
    // The first draw penalizes the start token; later draws use the sampled list, which does not
    // contain it.
    sampled.push_back(sampleToken(logits, {NK::startSpeechToken}, topK, rng, temperature, topP, repetitionPenalty));
    while (true) {
        const int token = sampled.back();
        if (token == NK::stopSpeechToken) break;
        // Ids above the stop and start checks are still fed back to the model, but only those
        // below the start token become speech.
        if (token < NK::startSpeechToken) {
            speech.push_back(token);
            // Going over budget is an error, not a cut: a budget of 100 accepts 100 speech tokens
            // and fails on the 101st.
            if (static_cast<std::int64_t>(speech.size()) > budget)
                throw ChatterboxError::generationTooLong(static_cast<int>(speech.size()), budget);
        }
        // Index of the newest token. The first has s = 0 and takes position l, right after prefill
        // rows 0 to l - 1.
        const auto s = static_cast<std::int64_t>(sampled.size()) - 1;
        std::copy_n(speechEmb.values.begin() + token * speechEmb.cols, nanoHidden, stepEmbeds->data<float>());
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(l + s);

        chatterboxThrowIfStopped(stop);
        const auto result = models_.decode->prediction(stepInput, *state);
        const auto stepLogits = chatterboxOutput(*result, "logits");
        if (!stepLogits) throw ChatterboxError::processingFailed("decode outputs missing");
        logits = readLogits(*stepLogits, "decode");
        // Reaching the limit ends generation normally, and the tokens gathered so far go on to the
        // flow stage.
        if (step == stepLimit) break;
        ++step;
        sampled.push_back(sampleToken(logits, sampled, topK, rng, temperature, topP, repetitionPenalty));
    }
    // Counts sampled tokens, including the first, drawn from the prefill logits, and a final stop
    // token.
    output.decodeSteps = static_cast<int>(sampled.size());
    output.decodeSeconds = chatterboxSecondsSince(decodeStart);

    // Must precede the silence padding, which would make an empty result look filled.
    if (speech.empty()) throw ChatterboxError::processingFailed("no speech tokens generated");
    speech.insert(speech.end(), NK::silenceTokenCount, NK::silenceToken);
    output.speechTokenCount = static_cast<int>(speech.size());

    auto stage = stage_.run(speech, rng, stop);
    output.samples = std::move(stage.samples);
    output.flowSeconds = stage.flowSeconds;
    output.vocoderSeconds = stage.vocoderSeconds;
    return output;
}

}  // namespace vocalith
