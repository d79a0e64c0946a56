/*
 * Finds vocabulary terms in audio by turning samples into a matrix of token log-probabilities per
 * frame and aligning each term's tokens to it. Audio that fits the model takes one pass: mel
 * model, encoder, log-softmax with an optional blank bias, then removal of the rows that cover
 * padding. Longer audio is cut into overlapping windows whose shared frames are averaged before
 * the rest is appended. The spotting and scoring steps need only the finished matrix, so a caller
 * can reuse one matrix for several searches. No result is stored in the object between calls,
 * though input arrays come from a shared cache.
 */
#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::shared_ptr<MLMultiArray> int32Scalar(std::int32_t value) {
    auto array = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    array->data<std::int32_t>()[0] = value;
    return array;
}

// Joins the dimensions for error messages: {1, 8, 5} becomes "[1, 8, 5]", and an empty shape "[]".
std::string shapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// Gives null both when the output is absent and when it is not an array, so callers can try
// another output name or raise their own error.
std::shared_ptr<MLMultiArray> outputArray(const platform::ml::MLFeatureProvider& out, const std::string& name) {
    const auto value = out.featureValue(name);
    if (!value || value->type() != platform::ml::MLFeatureType::multiArray) return nullptr;
    return value->multiArrayValue();
}

}  // namespace

// The blank id set here is used for the blank bias as well as for every alignment, so it must be
// the index of the blank in the encoder's output.
CtcKeywordSpotter::CtcKeywordSpotter(CtcModels models_, int blankId_) : models(std::move(models_)), blankId(blankId_) {}

// Normalises each frame on its own, and an empty frame stays an empty row so that frame indices do
// not shift. The temperature is a divisor and must not be zero.
CtcLogProbs CtcKeywordSpotter::applyLogSoftmax(const CtcLogProbs& rawLogits, int blankId, float temperature,
                                               float blankBias) {
    CtcLogProbs out;
    out.reserve(rawLogits.size());
    for (const auto& frame : rawLogits) {
        std::vector<float> row(frame);
        if (!row.empty()) {
            if (temperature != 1.0f)
                for (auto& v : row) v /= temperature;
            // Subtracting the maximum first keeps the exponentials at or below 1, so large logits
            // cannot overflow. For {2, 0}: m is 2, the sum is 1 + 0.135, its log 0.127, and the
            // row becomes {-0.127, -2.127}.
            const float m = *std::max_element(row.begin(), row.end());
            float sum = 0;
            for (const float v : row) sum += std::exp(v - m);
            const float logSum = std::log(sum);
            for (auto& v : row) v = v - m - logSum;
            // The bias comes after normalisation, so it changes the blank alone and the row no
            // longer sums to one. A positive bias makes blanks less likely; an id outside the row
            // is ignored.
            if (blankBias != 0.0f && blankId >= 0 && blankId < static_cast<int>(row.size()))
                row[static_cast<std::size_t>(blankId)] -= blankBias;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Drops the trailing rows that the model computed from padding. If 1000 model samples gave 10
// rows, each row covers 100 samples, and 250 real samples keep ceil(2.5) = 3 rows. The row count
// must be the untrimmed one, or the samples per frame come out wrong.
CtcLogProbs CtcKeywordSpotter::trimFrames(CtcLogProbs rows, int sampleCount) const {
    if (rows.empty() || maxModelSamples <= sampleCount) return rows;
    const double samplesPerFrame = static_cast<double>(maxModelSamples) / static_cast<double>(rows.size());
    const auto valid = static_cast<std::int64_t>(std::ceil(static_cast<double>(sampleCount) / samplesPerFrame));
    // At least one row survives, however short the audio is.
    const auto kept = std::clamp<std::int64_t>(valid, 1, static_cast<std::int64_t>(rows.size()));
    rows.resize(static_cast<std::size_t>(kept));
    return rows;
}

// Averages probabilities, not their logs: two entries of -1 give -1, and an entry paired with
// negative infinity loses 0.693. The result has the length of the shorter row.
std::vector<float> CtcKeywordSpotter::averageRows(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float mx = std::max(a[i], b[i]);
        // When both entries are negative infinity, the general formula would subtract infinity
        // from infinity and yield NaN.
        out[i] = mx == negativeInfinity ? negativeInfinity
                                        : mx + std::log(std::exp(a[i] - mx) + std::exp(b[i] - mx)) - 0.6931472f;
    }
    return out;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeWindowLogProbs(std::span<const float> audioSamples) const {
    // Samples beyond the model's input length are ignored; n counts the real samples and later
    // decides how many rows are kept.
    const auto n = static_cast<std::int64_t>(std::min<std::size_t>(audioSamples.size(), static_cast<std::size_t>(maxModelSamples)));
    const auto& melModel = *models.melSpectrogram;
    const auto& inputs = melModel.modelDescription().inputDescriptionsByName;
    const auto audioInput = inputs.find("audio");
    // The model's declared input decides the array's rank and element type. Without a declared
    // constraint the audio is passed as a one-dimensional float32 array.
    const auto* constraint = audioInput == inputs.end() ? nullptr : &audioInput->second.multiArrayConstraint;
    const bool twoDimensional = constraint && *constraint && (*constraint)->shape.size() == 2;
    const bool half = constraint && *constraint && (*constraint)->dataType == MLMultiArrayDataType::float16;

    // Arrays come from the shared cache with whatever an earlier window left in them, so the
    // padding after the real samples is written as silence here.
    const std::vector<std::int64_t> shape =
        twoDimensional ? std::vector<std::int64_t>{1, maxModelSamples} : std::vector<std::int64_t>{maxModelSamples};
    auto audio = MLArrayCache::shared().getArray(shape, half ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32);
    if (half) {
        for (std::int64_t i = 0; i < n; ++i) audio->setValue(i, audioSamples[static_cast<std::size_t>(i)]);
        // All-zero bytes are 0.0 in half precision, and each element takes two bytes.
        std::memset(audio->data<platform::ml::Float16>() + n, 0, static_cast<std::size_t>(maxModelSamples - n) * 2);
    } else {
        float* data = audio->data<float>();
        std::copy_n(audioSamples.data(), n, data);
        std::fill(data + n, data + maxModelSamples, 0.0f);
    }

    std::shared_ptr<platform::ml::MLFeatureProvider> melOut;
    {
        // The inner scope ends the provider's hold on the audio array before that array goes back
        // to the cache, where another window may overwrite it.
        const MLDictionaryFeatureProvider melIn(std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"audio", audio}, {"audio_length", int32Scalar(static_cast<std::int32_t>(n))}});
        melOut = compatPrediction(melModel, melIn);
    }
    MLArrayCache::shared().returnArray(std::move(audio));

    const auto features = outputArray(*melOut, "melspectrogram_features");
    if (!features) throw ASRError::processingFailed("Missing melspectrogram_features from CTC MelSpectrogram model");
    // The length is taken from dimension 2 of a rank-4 feature array, else from the model's
    // mel_length output, else from the last dimension.
    std::int64_t melLength = 0;
    if (features->shape().size() == 4) melLength = features->shape()[2];
    else if (const auto length = outputArray(*melOut, "mel_length"); length && length->count() > 0)
        melLength = static_cast<std::int64_t>(length->value(0));
    else if (!features->shape().empty()) melLength = features->shape().back();
    // The upper bound protects the narrowing to int32 just below.
    if (melLength < 1 || melLength > std::numeric_limits<std::int32_t>::max())
        throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");

    std::map<std::string, std::shared_ptr<MLMultiArray>> encoderInputs{
        {"melspectrogram_features", features}, {"mel_length", int32Scalar(static_cast<std::int32_t>(melLength))}};
    try {
        auto one = MLMultiArray::make({1, 1, 1, 1}, MLMultiArrayDataType::float16);
        one->setValue(0, 1.0);
        encoderInputs.emplace("input_1", std::move(one));
    } catch (const std::exception&) {
        // the encoders that take it run without it
    }
    const auto encoderOut = compatPrediction(*models.encoder, MLDictionaryFeatureProvider(encoderInputs));
    auto head = outputArray(*encoderOut, "ctc_head_raw_output");
    if (!head) head = outputArray(*encoderOut, "ctc_head_output");
    if (!head)
        throw ASRError::processingFailed(
            "Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)");

    const auto& dims = head->shape();
    std::int64_t frames = 0, width = 0;
    bool frameMajor = true;
    // Two layouts are accepted: [1, T, V], and [1, V, 1, T] with the tokens before the frames. A
    // shape of {1, 5, 1, 8} is read as 8 frames of 5 tokens. Both end up as one row per frame.
    if (dims.size() == 3) frames = dims[1], width = dims[2];
    else if (dims.size() == 4) frames = dims[3], width = dims[1], frameMajor = false;
    else throw ASRError::processingFailed("Unexpected CTC output rank: " + shapeText(dims));

    CtcLogProbs raw;
    if (frames >= 1 && width >= 1) {
        raw.assign(static_cast<std::size_t>(frames), std::vector<float>(static_cast<std::size_t>(width)));
        for (std::int64_t t = 0; t < frames; ++t)
            for (std::int64_t v = 0; v < width; ++v)
                raw[static_cast<std::size_t>(t)][static_cast<std::size_t>(v)] = static_cast<float>(
                    frameMajor ? head->value({0, t, v}) : head->value({0, v, 0, t}));
    }
    // The post-softmax output goes through the same normalisation as raw logits.
    CtcLogProbResult result;
    result.logProbs = trimFrames(applyLogSoftmax(raw, blankId, temperature, blankBias), static_cast<int>(n));
    result.totalFrames = static_cast<int>(result.logProbs.size());
    // Real samples are divided by kept rows, so rounding up in the trim shortens the frame a
    // little: 250 samples in 3 rows give 83.3 samples per frame, where a full window has 100. Zero
    // rows give a duration of 0, which computeLogProbs takes as no result.
    result.frameDuration = result.totalFrames > 0 ? static_cast<double>(n) / result.totalFrames / sampleRate : 0.0;
    result.audioSamplesUsed = static_cast<int>(n);
    return result;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbs(std::span<const float> audioSamples) const {
    const auto total = static_cast<std::int64_t>(audioSamples.size());
    // The overlap must be smaller than the window, or the start would never advance. With a window
    // of 10, an overlap of 2 and 20 samples, the windows are 0-10, 8-18 and 16-20.
    const std::int64_t stride = maxModelSamples - chunkOverlapSamples;
    std::vector<CtcLogProbResult> windows;
    for (std::int64_t start = 0;; start += stride) {
        const std::int64_t end = std::min(start + maxModelSamples, total);
        windows.push_back(computeWindowLogProbs(audioSamples.subspan(static_cast<std::size_t>(start),
                                                                     static_cast<std::size_t>(end - start))));
        if (start + maxModelSamples >= total) break;
    }
    if (windows.empty() || !(windows.front().frameDuration > 0)) return {};

    // The first window sets the frame duration for the whole recording, since a short last window
    // can have a slightly different one.
    const double frameDuration = windows.front().frameDuration;
    // The cast rounds down: an overlap of 1 s with frames of 0.08 s is 12 frames, not 12.5.
    const auto overlapFrames =
        static_cast<std::int64_t>(static_cast<double>(chunkOverlapSamples) / sampleRate / frameDuration);
    CtcLogProbs joined;
    bool first = true;
    for (auto& w : windows) {
        const auto m = static_cast<std::int64_t>(w.logProbs.size());
        if (m == 0) continue;
        if (first) {
            joined = std::move(w.logProbs);
            first = false;
            continue;
        }
        // The overlap cannot exceed the rows joined so far. With 10 joined rows, 10 new ones and
        // an overlap of 2, joined rows 8 and 9 are averaged with new rows 0 and 1, and the other 8
        // are appended, making 18.
        const std::int64_t ov = std::min(static_cast<std::int64_t>(joined.size()), overlapFrames);
        const std::int64_t k = std::min(m, ov);
        if (ov >= 1) {
            const std::size_t base = joined.size() - static_cast<std::size_t>(k);
            for (std::int64_t i = 0; i < k; ++i) {
                auto& row = joined[base + static_cast<std::size_t>(i)];
                const auto& other = w.logProbs[static_cast<std::size_t>(i)];
                if (std::min(row.size(), other.size()) > 0) row = averageRows(row, other);
            }
        }
        if (ov < m)
            joined.insert(joined.end(), std::make_move_iterator(w.logProbs.begin() + k),
                          std::make_move_iterator(w.logProbs.end()));
    }
    CtcLogProbResult result;
    result.totalFrames = static_cast<int>(joined.size());
    result.logProbs = std::move(joined);
    result.frameDuration = frameDuration;
    result.audioSamplesUsed = static_cast<int>(total);
    return result;
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsWithLogProbs(
    std::span<const float> audioSamples, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore) const {
    if (audioSamples.empty()) return {};
    auto computed = audioSamples.size() <= static_cast<std::size_t>(maxModelSamples) ? computeWindowLogProbs(audioSamples)
                                                                                     : computeLogProbs(audioSamples);
    auto result = spotKeywordsFromLogProbs(computed.logProbs, computed.frameDuration, customVocabulary, minScore);
    result.totalFrames = computed.totalFrames;
    for (auto& d : result.detections) d.totalFrames = computed.totalFrames;
    return result;
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsFromLogProbs(
    const CtcLogProbs& logProbs, double frameDuration, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore) const {
    SpotKeywordsResult result;
    if (logProbs.empty()) return result;
    result.logProbs = logProbs;
    result.frameDuration = frameDuration;
    result.totalFrames = static_cast<int>(logProbs.size());
    for (const auto& term : customVocabulary.terms) {
        // The lower bound of 0 matters because a negative minimum cast to an unsigned type would
        // become huge and skip every term.
        if (characterCount(term.text) < static_cast<std::size_t>(std::max(customVocabulary.minTermLength, 0))) {
            if (debugMode)
                logger.debug("Skipping term '" + term.text + "': shorter than " +
                             std::to_string(customVocabulary.minTermLength) + " characters");
            continue;
        }
        // The CTC ids win whenever they are present, even if empty; an empty list then skips the
        // term without falling back to the other ids.
        const auto& tokens = term.ctcTokenIds ? term.ctcTokenIds : term.tokenIds;
        if (!tokens || tokens->empty()) continue;
        const auto count = static_cast<int>(tokens->size());
        // A given minimum is relaxed for each token beyond the baseline count, wildcards included,
        // and left as it is for shorter terms. With a baseline of 3 and a relaxation of 1, five
        // tokens would turn -8 into -10. The default threshold is not relaxed.
        const float threshold =
            minScore ? *minScore - ContextBiasingConstants::thresholdRelaxationPerToken *
                                       static_cast<float>(std::max(count, ContextBiasingConstants::baselineTokenCountForThreshold) -
                                                          ContextBiasingConstants::baselineTokenCountForThreshold)
                     : ContextBiasingConstants::defaultMinSpotterScore;
        // Merging applies within one term, so detections of different terms may still overlap. The
        // end frame is exclusive, so its time is where the last frame ends.
        for (const auto& d : CtcDPAlgorithm::alignExpandedKeyword(logProbs, *tokens, true, blankId, threshold))
            result.detections.push_back({term, d.score, result.totalFrames, d.startFrame, d.endFrame,
                                         d.startFrame * frameDuration, d.endFrame * frameDuration});
    }
    return result;
}

// Scores the tokens at their best position inside the frame range, without saying where that is.
// The range is clamped to the matrix, and one with fewer frames than tokens gives negative
// infinity.
float CtcKeywordSpotter::scoreTokens(const CtcLogProbs& logProbs, std::span<const int> tokenIds, int startFrame,
                                     int endFrame) const {
    const int start = std::max(startFrame, 0);
    const int end = std::min(endFrame, static_cast<int>(logProbs.size()));
    const int n = static_cast<int>(tokenIds.size());
    if (n == 0 || end <= start || end - start < n) return negativeInfinity;
    const std::span<const std::vector<float>> window(logProbs.data() + start, static_cast<std::size_t>(end - start));
    const auto tables = CtcDPAlgorithm::alignKeyword(window, tokenIds, blankId);
    float best = CtcDPAlgorithm::low;
    // Column n means all tokens are matched, and any row may be the best end, so frames after the
    // keyword cost nothing. Rows before n have too few frames to hold the tokens.
    for (int t = n; t <= end - start; ++t) best = std::max(best, tables.scoreAt(t, n));
    const auto counted = std::count_if(tokenIds.begin(), tokenIds.end(), [](int id) { return id != CtcDPAlgorithm::wildcard; });
    return counted >= 1 ? best / static_cast<float>(counted) : best;
}

// Same search as scoreTokens, but also returns the frames of the best alignment. When no alignment
// can fit, the range is empty at the clamped start.
CtcKeywordSpotter::ConstrainedScore CtcKeywordSpotter::constrainedCtcScore(const CtcLogProbs& logProbs,
                                                                           std::span<const int> keywordTokens,
                                                                           int startFrame, int endFrame) const {
    const int start = std::max(0, startFrame);
    const int end = std::min(endFrame, static_cast<int>(logProbs.size()));
    const int n = static_cast<int>(keywordTokens.size());
    if (n == 0 || end <= start || end - start < n) return {negativeInfinity, start, start};
    const std::span<const std::vector<float>> window(logProbs.data() + start, static_cast<std::size_t>(end - start));
    const auto tables = CtcDPAlgorithm::alignKeyword(window, keywordTokens, blankId);
    int bestRow = n;
    for (int t = n + 1; t <= end - start; ++t)
        if (tables.scoreAt(t, n) > tables.scoreAt(bestRow, n)) bestRow = t;
    // The tables count frames from the window's start, so the offset is added back: with a start
    // of 40, window frames 3 to 9 become 43 to 49.
    return {tables.scoreAt(bestRow, n) / CtcDPAlgorithm::scoreDivisor(keywordTokens), tables.startAt(bestRow, n) + start,
            tables.endAt(bestRow, n) + start};
}

}  // namespace vocalith
