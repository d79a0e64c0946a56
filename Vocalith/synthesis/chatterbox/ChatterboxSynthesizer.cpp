/*
 * Speech tokens are generated one at a time and then handed to the flow and vocoder stage. The
 * prompt is laid out as embedding rows and run once through the prefill model, whose caches become
 * the decode model's state; after that, each loop turn feeds back the last sampled token at the
 * next position. Logits pass through the guidance mix, the analyzer and the sampler, in that
 * order. Batches have two halves, conditional first and unconditional second. One random state,
 * started from the caller's seed, runs through token sampling and on into the flow stage, so an
 * extra or missing draw changes what follows.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "Vocalith/synthesis/chatterbox/ChatterboxAlignmentAnalyzer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxConstants.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using MK = ChatterboxConstants;

namespace {

constexpr std::int64_t mlVocab = MK::outputVocabSize;
constexpr std::int64_t mlHidden = MK::hiddenSize;
// Elements in one layer's block of a cache tensor, covering both batch halves.
constexpr std::int64_t mlLayerBlock = std::int64_t{2} * MK::kvHeads * MK::maxContext * MK::headDim;  // 2,097,152
// Attention rows are spaced by the full context length, however few keys are filled so far.
constexpr std::int64_t mlKeys = MK::maxContext;

// Changes A to Z only and ignores the locale; bytes of multi-byte UTF-8 characters pass through
// unchanged.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// c + w (c - u) over the two guidance halves of the flat logits.
std::vector<float> guidanceMix(const std::vector<float>& logits, float cfgWeight) {
    // Reads 2 * mlVocab values without a bounds check, so the count must be verified first. With c
    // = 2, u = 1 and a weight of 0.5 the result is 2.5; a weight of 0 returns the conditional
    // logits.
    std::vector<float> mixed(static_cast<std::size_t>(mlVocab));
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const float c = logits[i];
        const float u = logits[i + static_cast<std::size_t>(mlVocab)];
        mixed[i] = c + cfgWeight * (c - u);
    }
    return mixed;
}

// The three heads averaged for rows [0, rows) of `width` mlKeys; head h of row r starts at
// h * headStride + r * mlKeys.
std::vector<std::vector<float>> attentionRows(const std::vector<float>& a, int rows, std::int64_t width,
                                              std::int64_t headStride) {
    std::vector<std::vector<float>> out(static_cast<std::size_t>(rows), std::vector<float>(static_cast<std::size_t>(width)));
    for (int r = 0; r < rows; ++r)
        for (std::int64_t k = 0; k < width; ++k) {
            // In the prefill layout (headStride 2 * mlKeys), row 1, key 5 is read at mlKeys + 5, 3
            // * mlKeys + 5 and 5 * mlKeys + 5.
            const std::int64_t base = k + r * mlKeys;
            out[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] =
                (a[static_cast<std::size_t>(base)] + a[static_cast<std::size_t>(base + headStride)] +
                 a[static_cast<std::size_t>(base + 2 * headStride)]) / 3.0f;
        }
    return out;
}

// Borrows a pointer into the table; r is used as given, so it must be below table.rows.
const float* row(const ChatterboxTables::Table& table, std::int64_t r) {
    return table.values.data() + r * table.cols;
}

}  // namespace

// Members initialise in declaration order, so models_ is filled before stage_ reads from it. The
// parameter has been moved from by then, which is why stage_ takes its arguments from the member.
ChatterboxSynthesizer::ChatterboxSynthesizer(Models models)
    : models_(std::move(models)),
      stage_(models_.flow, models_.vocoder, models_.voice, MK::flowTokenBucket, MK::melFrameBucket) {}

// Leaves the caller's logits penalised and scaled, while the probabilities are built in a separate
// vector. One call takes one uniform draw from rng.
int ChatterboxSynthesizer::sampleToken(std::vector<float>& logits, const std::vector<int>& generated, float temperature,
                                       float repetitionPenalty, float minP, float topP, std::uint64_t& rng) {
    const std::size_t count = logits.size();
    if (repetitionPenalty != 1.0f) {
        std::vector<bool> seen(count, false);
        for (int t : generated) {
            // Ids outside the logits are ignored, and a token that occurs several times is
            // penalised once.
            if (t < 0 || static_cast<std::size_t>(t) >= count || seen[static_cast<std::size_t>(t)]) continue;
            seen[static_cast<std::size_t>(t)] = true;
            float& x = logits[static_cast<std::size_t>(t)];
            // Dividing a negative logit would raise it, so the sign picks the operation: with a
            // penalty of 2, 3 becomes 1.5 and -3 becomes -6.
            x = x < 0 ? x * repetitionPenalty : x / repetitionPenalty;
        }
    }
    if (temperature != 1.0f) {
        // The lower bound avoids a division by zero; a temperature of 0 becomes a very large
        // scale, which makes the draw nearly greedy.
        const float scale = 1.0f / std::max(temperature, 0.000001f);
        for (float& x : logits) x *= scale;
    }
    std::vector<float> p(count);
    const float maximum = count ? *std::max_element(logits.begin(), logits.end()) : 0.0f;
    float sum = 0.0f;
    // Subtracting the maximum keeps the exponents at or below zero, so large logits cannot
    // overflow the exponential, and the top token keeps the sum well above zero.
    for (std::size_t i = 0; i < count; ++i) sum += (p[i] = chatterboxExp(logits[i] - maximum));
    for (float& v : p) v /= sum;
    if (minP > 0.0f && count) {
        // The threshold is relative to the most likely token: a peak of 0.5 with minP 0.05 drops
        // entries below 0.025. For minP up to 1 the peak itself survives, so kept is not zero.
        const float floor = *std::max_element(p.begin(), p.end()) * minP;
        float kept = 0.0f;
        for (float& v : p) {
            if (v < floor) v = 0.0f;
            kept += v;
        }
        for (float& v : p) v /= kept;
    }
    if (topP < 1.0f && count) {
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // A stable sort leaves equal probabilities in index order, so the cut among ties is
        // reproducible.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
        float running = 0.0f;
        std::size_t cut = count;
        for (std::size_t i = 0; i < count; ++i) {
            running += p[order[i]];
            // The token that crosses the threshold is kept. For 0.5, 0.3, 0.2 and topP 0.7,
            // running reaches 0.8 at the second entry, cut is 2, and the survivors become 0.625
            // and 0.375. If rounding keeps running below topP, nothing is cut.
            if (running >= topP) {
                cut = i + 1;
                break;
            }
        }
        for (std::size_t i = cut; i < count; ++i) p[order[i]] = 0.0f;
        for (float& v : p) v /= running;
    }
    return chatterboxDrawIndex(p, static_cast<float>(chatterboxUniform(rng)));
}

ChatterboxSynthesisOutput ChatterboxSynthesizer::synthesize(const std::string& text, const std::string& language,
                                                            float cfgWeight, float temperature, float repetitionPenalty,
                                                            float minP, float topP, std::uint64_t seed,
                                                            std::stop_token stop) const {
    const auto& tables = *models_.tables;
    const auto& voice = *models_.voice;
    const std::string code = lowerAscii(language);
    // The check follows lower-casing, so upper-case codes are accepted, and the error carries the
    // lower-cased form.
    if (!MK::supportedLanguages.contains(code)) throw ChatterboxError::unsupportedLanguage(code);

    std::vector<std::int64_t> ids{MK::startTextToken};
    const auto encoded = models_.tokenizer->encode(ChatterboxTokenizer::normalizePunctuation(text), code);
    ids.insert(ids.end(), encoded.begin(), encoded.end());
    ids.push_back(MK::stopTextToken);
    const auto n = static_cast<std::int64_t>(ids.size());
    const std::int64_t c = voice.condEmb.rows;
    // Conditioning rows, text rows including the start and stop tokens, and two speech-start rows:
    // c = 30 and n = 12 give l = 44.
    const std::int64_t l = c + n + 2;
    if (l > MK::prefillLength)
        throw ChatterboxError::textTooLong(static_cast<int>(n), static_cast<int>(MK::prefillLength - c - 2));

    // Prompt: conditioning rows, text rows (positions only in the unconditional half), the speech
    // start vector twice; both halves of the batch.
    auto embeds = MLMultiArray::make({2, MK::prefillLength, mlHidden}, MLMultiArrayDataType::float32);
    // The start token takes speech position 0, so the first sampled token uses position 1.
    std::vector<float> speechStart(static_cast<std::size_t>(mlHidden));
    for (std::int64_t i = 0; i < mlHidden; ++i) speechStart[i] = row(tables.speechEmb, MK::startSpeechToken)[i] + row(tables.speechPos, 0)[i];
    for (std::int64_t b = 0; b < 2; ++b) {
        // Rows from l up to prefillLength are not filled here; input_len passes the used length to
        // the model.
        float* out = embeds->data<float>() + b * MK::prefillLength * mlHidden;
        std::copy_n(voice.condEmb.values.begin(), c * mlHidden, out);
        for (std::int64_t j = 0; j < n; ++j) {
            float* dst = out + (c + j) * mlHidden;
            const float* pos = row(tables.textPos, j);
            if (b == 0) {
                const float* emb = row(tables.textEmb, ids[static_cast<std::size_t>(j)]);
                for (std::int64_t i = 0; i < mlHidden; ++i) dst[i] = emb[i] + pos[i];
            } else {
                std::copy_n(pos, mlHidden, dst);
            }
        }
        std::copy(speechStart.begin(), speechStart.end(), out + (c + n) * mlHidden);
        std::copy(speechStart.begin(), speechStart.end(), out + (c + n + 1) * mlHidden);
    }

    ChatterboxSynthesisOutput output;
    chatterboxThrowIfStopped(stop);
    const auto prefillStart = std::chrono::steady_clock::now();
    const auto prefill = chatterboxPredict(*models_.prefill, {{"inputs_embeds", embeds}, {"input_len", chatterboxInt32Scalar(l)}});
    const auto logitsOut = chatterboxOutput(*prefill, "logits");
    const auto attnOut = chatterboxOutput(*prefill, "align_attn");
    const auto kvK = chatterboxOutput(*prefill, "kv_k");
    const auto kvV = chatterboxOutput(*prefill, "kv_v");
    if (!logitsOut || !attnOut || !kvK || !kvV) throw ChatterboxError::processingFailed("prefill outputs missing");
    output.prefillSeconds = chatterboxSecondsSince(prefillStart);
    // The flat arrays are indexed without bounds checks further on, so their sizes are verified
    // first.
    chatterboxRequireCount(*logitsOut, 2 * mlVocab, "prefill output \"logits\"");
    chatterboxRequireCount(*attnOut, 3 * 2 * mlKeys, "prefill output \"align_attn\"");

    // Caches move layer by layer into the state, converted to half precision on the way.
    const auto state = chatterboxTransferCaches(*models_.decode, *kvK, *kvV, MK::layerCount, mlLayerBlock);
    const auto decodeStart = std::chrono::steady_clock::now();

    // The analyzer receives the span of key positions that the text rows occupy, from c up to c +
    // n.
    ChatterboxAlignmentAnalyzer analyzer(static_cast<int>(c), static_cast<int>(c + n), MK::stopSpeechToken);
    std::vector<float> logits = chatterboxFloatArray(*logitsOut);
    // Prefill holds two rows per head, hence the stride of 2 * mlKeys; the first l keys are the
    // ones the prompt filled.
    auto rows = attentionRows(chatterboxFloatArray(*attnOut), 2, l, 2 * mlKeys);

    auto stepEmbeds = MLMultiArray::make({2, 1, mlHidden}, MLMultiArrayDataType::float32);
    auto curLen = chatterboxInt32Scalar(0);
    // The provider shares these two arrays, so writing into them in place updates the input of the
    // next prediction without rebuilding it.
    const MLDictionaryFeatureProvider stepInput(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{{"inputs_embeds", stepEmbeds}, {"cur_len", curLen}});
    // Turn k writes position l + k - 1, so the last turn reaches at most maxContext - 2 and stays
    // inside the cache.
    const std::int64_t stepLimit = std::min<std::int64_t>(MK::maxContext - l - 1, MK::maxNewTokens);
    std::int64_t step = 1;

    std::uint64_t rng = seed;
    // The start token is a member of this history, so the repetition penalty covers it and the
    // index arithmetic below has to subtract it.
    std::vector<int> generated{MK::startSpeechToken};
    std::vector<int> speech;
    auto mixed = guidanceMix(logits, cfgWeight);
    // The analyzer must run before sampling, because the sampler draws from the logits it has
    // adjusted.
    analyzer.step(mixed, rows, generated.back());
    generated.push_back(sampleToken(mixed, generated, temperature, repetitionPenalty, minP, topP, rng));

    while (generated.back() != MK::stopSpeechToken) {
        const int token = generated.back();
        // Ids from startSpeechToken upwards are still fed back to the model but are kept out of
        // the audio tokens.
        if (token < MK::startSpeechToken) speech.push_back(token);
        // On the first turn generated holds two entries, so s is 0: the token goes to cache
        // position l and takes position row 1.
        const auto s = static_cast<std::int64_t>(generated.size()) - 2;
        float* e = stepEmbeds->data<float>();
        const float* emb = row(tables.speechEmb, token);
        const float* pos = row(tables.speechPos, s + 1);
        for (std::int64_t i = 0; i < mlHidden; ++i) e[i] = emb[i] + pos[i];
        // Both halves receive the same speech token; they differ through the text embeddings that
        // only the conditional prompt contained.
        std::copy_n(e, mlHidden, e + mlHidden);
        const std::int64_t position = l + s;
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(position);

        chatterboxThrowIfStopped(stop);
        const auto result = models_.decode->prediction(stepInput, *state);
        const auto stepLogits = chatterboxOutput(*result, "logits");
        const auto stepAttn = chatterboxOutput(*result, "align_attn");
        if (!stepLogits || !stepAttn) throw ChatterboxError::processingFailed("decode outputs missing");
        chatterboxRequireCount(*stepLogits, 2 * mlVocab, "decode output \"logits\"");
        // Covers the last element attentionRows reads: the third head starts at 2 * mlKeys and is
        // read through key position.
        chatterboxRequireCount(*stepAttn, 2 * mlKeys + position + 1, "decode output \"align_attn\"");
        logits = chatterboxFloatArray(*stepLogits);
        rows = attentionRows(chatterboxFloatArray(*stepAttn), 1, position + 1, mlKeys);
        // At the limit the loop ends without another draw; the token fed in this turn is already
        // in speech.
        if (step == stepLimit) break;
        ++step;
        mixed = guidanceMix(logits, cfgWeight);
        // Passes the token that was just fed in, since the attention row belongs to it and not to
        // the one about to be sampled.
        analyzer.step(mixed, rows, token);
        generated.push_back(sampleToken(mixed, generated, temperature, repetitionPenalty, minP, topP, rng));
    }
    // Counts sampled tokens, including a final stop token; the initial start token is subtracted.
    output.decodeSteps = static_cast<int>(generated.size()) - 1;
    output.decodeSeconds = chatterboxSecondsSince(decodeStart);

    // Reached when the stop token comes first or when no sampled id was below startSpeechToken.
    if (speech.empty()) throw ChatterboxError::processingFailed("no speech tokens generated");
    const auto p = static_cast<std::int64_t>(voice.promptTokens.size());
    // The voice's prompt tokens share the flow model's fixed token bucket with the new ones, so
    // the room left is the bucket minus p.
    if (p + static_cast<std::int64_t>(speech.size()) > MK::flowTokenBucket)
        throw ChatterboxError::generationTooLong(static_cast<int>(speech.size()), static_cast<int>(MK::flowTokenBucket - p));

    output.speechTokenCount = static_cast<int>(speech.size());
    auto stage = stage_.run(speech, rng, stop);
    output.samples = std::move(stage.samples);
    output.flowSeconds = stage.flowSeconds;
    output.vocoderSeconds = stage.vocoderSeconds;
    return output;
}

}  // namespace vocalith
