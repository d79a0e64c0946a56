#include "Vocalith/diarization/nemotron3/Nemotron3StateUpdater.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vocalith {

namespace {

constexpr int kUpdaterSpeakers = Nemotron3Config::numSpeakers;
constexpr int kUpdaterDims = Nemotron3Config::preEncoderDims;
constexpr float kUpdaterNegInf = -std::numeric_limits<float>::infinity();
constexpr float kUpdaterPosInf = std::numeric_limits<float>::infinity();

std::size_t rowAt(std::int64_t row, int width) { return static_cast<std::size_t>(row) * static_cast<std::size_t>(width); }

void copyUpdaterRows(const float* from, float* to, std::int64_t rows, int width) {
    if (rows > 0) std::memcpy(to, from, rowAt(rows, width) * sizeof(float));
}

// Truncated product in single precision.
int quotaShare(float rate, int quota) { return static_cast<int>(rate * static_cast<float>(quota)); }

}  // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {
    silenceEmbedding_.resize(kUpdaterDims, 0.0f);
}

Nemotron3ChunkResult Nemotron3StateUpdater::update(Nemotron3StreamingState& state,
                                                   std::span<const float> chunkEmbeddings, int chunkEncLength,
                                                   std::span<const float> predictions,
                                                   std::span<const float> highResPredictions, int lc, int rc) const {
    const int T = config_.chunkEncFrames();
    const int U = Nemotron3Config::upsampleFactor;
    const int C = config_.spkcacheLen;
    const int fifoLen = config_.fifoLen;
    const int s = state.spkcacheLength;
    const int f = state.fifoLength;
    const int c = std::max(0, std::min(std::max(chunkEncLength - lc, 0), T - lc - rc));

    // Step 2: the chunk's result and the fresh predictions.
    const std::int64_t coreRow = std::int64_t{s} + f + lc;
    Nemotron3ChunkResult result;
    result.numSpeakers = kUpdaterSpeakers;
    result.frameCount = c * U;
    result.probabilities.assign(highResPredictions.begin() + static_cast<std::ptrdiff_t>(rowAt(coreRow * U, kUpdaterSpeakers)),
                                highResPredictions.begin() + static_cast<std::ptrdiff_t>(rowAt((coreRow + c) * U, kUpdaterSpeakers)));

    // Step 3: the extended FIFO (f + c rows).
    const int extended = f + c;
    std::vector<float> fifoEmbs(rowAt(extended, kUpdaterDims));
    std::vector<float> fifoPreds(rowAt(extended, kUpdaterSpeakers));
    copyUpdaterRows(state.fifo.data(), fifoEmbs.data(), f, kUpdaterDims);
    copyUpdaterRows(chunkEmbeddings.data() + rowAt(lc, kUpdaterDims), fifoEmbs.data() + rowAt(f, kUpdaterDims), c, kUpdaterDims);
    copyUpdaterRows(predictions.data() + rowAt(s, kUpdaterSpeakers), fifoPreds.data(), f, kUpdaterSpeakers);
    copyUpdaterRows(predictions.data() + rowAt(coreRow, kUpdaterSpeakers), fifoPreds.data() + rowAt(f, kUpdaterSpeakers), c, kUpdaterSpeakers);

    // Step 4: how many rows leave the FIFO.
    int p = 0;
    if (c == 0) p = f;
    else if (extended > fifoLen) p = std::min(std::max(extended - fifoLen, config_.spkcacheUpdatePeriod), extended);

    // Step 5: the rest stays, the tail is zero.
    const int kept = extended - p;
    std::fill(state.fifo.begin(), state.fifo.end(), 0.0f);
    std::fill(state.fifoPreds.begin(), state.fifoPreds.end(), 0.0f);
    copyUpdaterRows(fifoEmbs.data() + rowAt(p, kUpdaterDims), state.fifo.data(), kept, kUpdaterDims);
    copyUpdaterRows(fifoPreds.data() + rowAt(p, kUpdaterSpeakers), state.fifoPreds.data(), kept, kUpdaterSpeakers);
    state.fifoLength = kept;

    // Step 6: the popped rows go to the speaker cache.
    if (s + p <= C) {
        if (p >= 1) {
            copyUpdaterRows(fifoEmbs.data(), state.spkcache.data() + rowAt(s, kUpdaterDims), p, kUpdaterDims);
            copyUpdaterRows(fifoPreds.data(), state.spkcachePreds.data() + rowAt(s, kUpdaterSpeakers), p, kUpdaterSpeakers);
            state.spkcacheLength = s + p;
        }
    } else {
        const int n = s + p;
        std::vector<float> embs(rowAt(n, kUpdaterDims));
        std::vector<float> preds(rowAt(n, kUpdaterSpeakers));
        copyUpdaterRows(state.spkcache.data(), embs.data(), s, kUpdaterDims);
        copyUpdaterRows(fifoEmbs.data(), embs.data() + rowAt(s, kUpdaterDims), p, kUpdaterDims);
        // Before the first compression the cache rows take what the model just predicted for them.
        copyUpdaterRows(state.spkcacheCompressed ? state.spkcachePreds.data() : predictions.data(), preds.data(), s, kUpdaterSpeakers);
        copyUpdaterRows(fifoPreds.data(), preds.data() + rowAt(s, kUpdaterSpeakers), p, kUpdaterSpeakers);
        compressSpeakerCache(embs, preds, n, state.spkcache, state.spkcachePreds);
        state.spkcacheLength = C;
        state.spkcacheCompressed = true;
    }
    return result;
}

Nemotron3StateUpdater::Quotas Nemotron3StateUpdater::quotas() const noexcept {
    Quotas q;
    q.perSpeaker = config_.spkcacheLen / kUpdaterSpeakers - config_.spkcacheSilFramesPerSpk;
    q.strongBoost = quotaShare(config_.strongBoostRate, q.perSpeaker);
    q.weakBoost = quotaShare(config_.weakBoostRate, q.perSpeaker);
    q.minPositive = quotaShare(config_.minPosScoresRate, q.perSpeaker);
    return q;
}

std::vector<float> Nemotron3StateUpdater::logPredictionScores(std::span<const float> predictions, int n) const {
    const float theta = config_.predScoreThreshold;
    std::vector<float> scores(rowAt(n, kUpdaterSpeakers));
    float a[kUpdaterSpeakers], b[kUpdaterSpeakers];
    for (int t = 0; t < n; ++t) {
        const float* p = predictions.data() + rowAt(t, kUpdaterSpeakers);
        float sumB = 0;
        for (int k = 0; k < kUpdaterSpeakers; ++k) {
            a[k] = std::log(std::max(p[k], theta));
            b[k] = std::log(std::max(1.0f - p[k], theta));
            sumB += b[k];
        }
        for (int k = 0; k < kUpdaterSpeakers; ++k) {
            const float score = (sumB + (a[k] - b[k])) + ln2;
            // A NaN from the model has no order: it must never be selected or compared.
            scores[rowAt(t, kUpdaterSpeakers) + k] = std::isnan(score) || std::isnan(p[k]) ? kUpdaterNegInf : score;
        }
    }
    return scores;
}

void Nemotron3StateUpdater::disableLowScores(std::span<const float> predictions, std::span<float> scores,
                                             int n) const {
    const int minPositive = quotas().minPositive;
    int positive[kUpdaterSpeakers] = {};
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < kUpdaterSpeakers; ++k)
            if (predictions[rowAt(t, kUpdaterSpeakers) + k] > 0.5f && scores[rowAt(t, kUpdaterSpeakers) + k] > 0) ++positive[k];
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < kUpdaterSpeakers; ++k) {
            float& score = scores[rowAt(t, kUpdaterSpeakers) + k];
            if (!(predictions[rowAt(t, kUpdaterSpeakers) + k] > 0.5f)) score = kUpdaterNegInf;
            else if (score <= 0 && positive[k] >= minPositive) score = kUpdaterNegInf;
        }
}

void Nemotron3StateUpdater::boostTopScores(std::span<float> scores, int n, int count, float scale) const {
    if (count < 1) return;
    const float boost = scale * ln2;
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < kUpdaterSpeakers; ++k) {
        rows.clear();
        for (int t = 0; t < n; ++t)
            if (scores[rowAt(t, kUpdaterSpeakers) + k] != kUpdaterNegInf) rows.push_back(t);
        const auto m = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(count), rows.size()));
        if (m == 0) continue;
        const auto better = [&](int x, int y) {
            const float sx = scores[rowAt(x, kUpdaterSpeakers) + k], sy = scores[rowAt(y, kUpdaterSpeakers) + k];
            return sx != sy ? sx > sy : x < y;
        };
        std::nth_element(rows.begin(), rows.begin() + (m - 1), rows.end(), better);
        for (std::ptrdiff_t i = 0; i < m; ++i) scores[rowAt(rows[static_cast<std::size_t>(i)], kUpdaterSpeakers) + k] += boost;
    }
}

namespace {

// The kept flat indices in ascending order, -1 (last) for disabled or unfilled places.
std::vector<std::int64_t> selectCacheIndices(std::span<const float> scores, int rows, int capacity) {
    const std::int64_t pairs = std::int64_t{kUpdaterSpeakers} * rows;
    constexpr std::int64_t disabled = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> flat(static_cast<std::size_t>(pairs));
    for (std::int64_t i = 0; i < pairs; ++i) flat[static_cast<std::size_t>(i)] = i;
    const auto score = [&](std::int64_t index) { return scores[rowAt(index % rows, kUpdaterSpeakers) + index / rows]; };
    const auto better = [&](std::int64_t x, std::int64_t y) {
        const float sx = score(x), sy = score(y);
        return sx != sy ? sx > sy : x < y;
    };
    const auto keep = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(std::max(capacity, 0), pairs));
    if (keep > 0 && keep < static_cast<std::ptrdiff_t>(pairs))
        std::nth_element(flat.begin(), flat.begin() + (keep - 1), flat.end(), better);
    flat.resize(static_cast<std::size_t>(keep));
    for (auto& index : flat)
        if (score(index) == kUpdaterNegInf) index = disabled;
    flat.resize(static_cast<std::size_t>(std::max(capacity, 0)), disabled);
    std::sort(flat.begin(), flat.end());
    for (auto& index : flat)
        if (index == disabled) index = -1;
    return flat;
}

}  // namespace

std::vector<std::int64_t> Nemotron3StateUpdater::topCacheIndices(std::span<const float> scores, int rows) const {
    auto indices = selectCacheIndices(scores, rows, config_.spkcacheLen);
    for (auto& index : indices)
        if (index < 0) index = Nemotron3Config::maxIndex;
    return indices;
}

void Nemotron3StateUpdater::compressSpeakerCache(std::span<const float> embeddings, std::span<const float> predictions,
                                                 int n, std::span<float> outEmbeddings,
                                                 std::span<float> outPredictions) const {
    const int C = config_.spkcacheLen;
    const int S = config_.spkcacheSilFramesPerSpk;
    const auto q = quotas();
    auto scores = logPredictionScores(predictions, n);
    disableLowScores(predictions, scores, n);
    if (config_.scoresBoostLatest > 0 && n > C)
        for (std::size_t i = rowAt(C, kUpdaterSpeakers); i < rowAt(n, kUpdaterSpeakers); ++i)
            if (scores[i] != kUpdaterNegInf) scores[i] += config_.scoresBoostLatest;
    boostTopScores(scores, n, q.strongBoost, 2.0f);
    boostTopScores(scores, n, q.weakBoost, 1.0f);
    const int rows = n + S;
    scores.resize(rowAt(rows, kUpdaterSpeakers), kUpdaterPosInf);  // the silence slots
    // Disabled places are told apart by a negative index, so no real index is mistaken for one.
    const auto indices = selectCacheIndices(scores, rows, C);
    for (int j = 0; j < C; ++j) {
        const std::int64_t index = indices[static_cast<std::size_t>(j)];
        const std::int64_t t = index < 0 ? -1 : index % rows;
        float* e = outEmbeddings.data() + rowAt(j, kUpdaterDims);
        float* p = outPredictions.data() + rowAt(j, kUpdaterSpeakers);
        if (t < 0 || t >= n) {
            std::memcpy(e, silenceEmbedding_.data(), kUpdaterDims * sizeof(float));
            std::fill(p, p + kUpdaterSpeakers, 0.0f);
        } else {
            std::memcpy(e, embeddings.data() + rowAt(t, kUpdaterDims), kUpdaterDims * sizeof(float));
            std::memcpy(p, predictions.data() + rowAt(t, kUpdaterSpeakers), kUpdaterSpeakers * sizeof(float));
        }
    }
}

}  // namespace vocalith
