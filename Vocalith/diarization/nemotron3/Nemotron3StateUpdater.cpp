/*
 * Moves rows between stores after a model run: update puts chunk rows in the FIFO, passes the
 * oldest FIFO rows to the speaker cache, and rebuilds the cache when it would overflow. The
 * rebuild goes through keptCandidates, which scores the candidates, disables weak scores, boosts
 * the newest and best ones, appends silence slots and selects the top places. Minus infinity marks
 * a disabled score throughout, plus infinity a silence slot. The methods are const and the class
 * holds only its configuration and silence embedding, so what changes between chunks lives in the
 * state passed in.
 */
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

// Widens before multiplying, so offsets into large buffers do not overflow int.
std::size_t rowAt(std::int64_t row, int width) { return static_cast<std::size_t>(row) * static_cast<std::size_t>(width); }

void copyUpdaterRows(const float* from, float* to, std::int64_t rows, int width) {
    if (rows > 0) std::memcpy(to, from, rowAt(rows, width) * sizeof(float));
}

// Truncated product in single precision.
int quotaShare(float rate, int quota) { return static_cast<int>(rate * static_cast<float>(quota)); }

}  // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {
    // Rows are copied from here with a fixed width, so a shorter embedding is padded with zeros
    // and a longer one is cut.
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
    // The number of core frames: valid frames after the left context, capped so the right context
    // stays out. With T 8, lc 1 and rc 1, a length of 5 gives 4 and a length of 8 gives 6; a
    // length within the left context gives 0.
    const int c = std::max(0, std::min(std::max(chunkEncLength - lc, 0), T - lc - rc));

    // Step 2: the chunk's result and the fresh predictions.
    const std::int64_t coreRow = std::int64_t{s} + f + lc;
    Nemotron3ChunkResult result;
    result.numSpeakers = kUpdaterSpeakers;
    result.frameCount = c * U;
    result.probabilities.assign(highResPredictions.begin() + static_cast<std::ptrdiff_t>(rowAt(coreRow * U, kUpdaterSpeakers)),
                                highResPredictions.begin() + static_cast<std::ptrdiff_t>(rowAt((coreRow + c) * U, kUpdaterSpeakers)));

    // Step 3: the extended FIFO (f + c rows): the FIFO's rows, then the chunk's core rows, read
    // where they lie. The predictions of the FIFO rows are the fresh ones.
    const int extended = f + c;
    // Maps a row of the extended FIFO to its embedding without building a joined copy. With f 3
    // and lc 1, row 4 is chunk row 2. The pointer refers to state.fifo for i < f, so those rows
    // must be used before step 5 moves them.
    const auto extendedEmbedding = [&](int i) {
        return i < f ? state.fifo.data() + rowAt(i, kUpdaterDims) : chunkEmbeddings.data() + rowAt(lc + i - f, kUpdaterDims);
    };
    const auto extendedPrediction = [&](int i) {
        return predictions.data() + rowAt(i < f ? std::int64_t{s} + i : coreRow + (i - f), kUpdaterSpeakers);
    };

    // Step 4: how many rows leave the FIFO.
    int p = 0;
    // A chunk without core frames empties the FIFO into the cache. Otherwise at least
    // spkcacheUpdatePeriod rows leave at once, so that pops are rarer than chunks: with fifoLen
    // 10, a period of 5 and 12 extended rows, 5 leave and 7 stay. Either way at most fifoLen rows
    // remain.
    if (c == 0) p = f;
    else if (extended > fifoLen) p = std::min(std::max(extended - fifoLen, config_.spkcacheUpdatePeriod), extended);

    // Step 6 (before the FIFO changes, whose rows it reads): the popped rows go to the speaker
    // cache.
    if (s + p <= C) {
        // While the popped rows still fit, they are appended as they are and nothing is scored.
        // Once a compression has filled the cache to C, this branch is reached only with p equal
        // to 0.
        if (p >= 1) {
            for (int i = 0; i < p; ++i) {
                std::memcpy(state.spkcache.data() + rowAt(s + i, kUpdaterDims), extendedEmbedding(i), kUpdaterDims * sizeof(float));
                std::memcpy(state.spkcachePreds.data() + rowAt(s + i, kUpdaterSpeakers), extendedPrediction(i),
                            kUpdaterSpeakers * sizeof(float));
            }
            state.spkcacheLength = s + p;
        }
    } else {
        const int n = s + p;
        // The candidates' predictions in one array: s cache rows, then p popped rows. Being a
        // copy, it lets the loop below overwrite spkcachePreds while still reading the old values.
        std::vector<float> preds(rowAt(n, kUpdaterSpeakers));
        // Before the first compression the cache rows take what the model just predicted for them.
        copyUpdaterRows(state.spkcacheCompressed ? state.spkcachePreds.data() : predictions.data(), preds.data(), s, kUpdaterSpeakers);
        for (int i = 0; i < p; ++i)
            std::memcpy(preds.data() + rowAt(s + i, kUpdaterSpeakers), extendedPrediction(i), kUpdaterSpeakers * sizeof(float));
        const auto kept = keptCandidates(preds, n);
        // The kept rows gathered into a fresh cache (they come from the old one), filled without
        // zeroing first.
        std::vector<float> cache;
        cache.reserve(state.spkcache.size());
        for (int j = 0; j < C; ++j) {
            // Candidate numbers follow the layout of preds: below s an old cache row, from s on a
            // popped row, and negative a silence place, which gets zero predictions.
            const int t = kept[static_cast<std::size_t>(j)];
            const float* e = t < 0 ? silenceEmbedding_.data()
                             : t < s ? state.spkcache.data() + rowAt(t, kUpdaterDims)
                                     : extendedEmbedding(t - s);
            cache.insert(cache.end(), e, e + kUpdaterDims);
            float* out = state.spkcachePreds.data() + rowAt(j, kUpdaterSpeakers);
            if (t < 0) std::fill(out, out + kUpdaterSpeakers, 0.0f);
            else std::memcpy(out, preds.data() + rowAt(t, kUpdaterSpeakers), kUpdaterSpeakers * sizeof(float));
        }
        // Takes over the old buffer's tail past C rows, so the swapped-in cache has the same size
        // as the one it replaces.
        cache.insert(cache.end(), state.spkcache.begin() + static_cast<std::ptrdiff_t>(cache.size()), state.spkcache.end());
        state.spkcache.swap(cache);
        state.spkcacheLength = C;
        state.spkcacheCompressed = true;
    }

    // Step 5: the rest stays, moved to the front, and the tail is zero. The FIFO's own rows move
    // first, before the chunk's rows land after them.
    const int kept = extended - p;
    const int fromFifo = std::max(f - p, 0);
    // The source and target ranges overlap when fewer rows leave than stay, hence memmove.
    if (fromFifo > 0)
        std::memmove(state.fifo.data(), state.fifo.data() + rowAt(p, kUpdaterDims), rowAt(fromFifo, kUpdaterDims) * sizeof(float));
    // Only chunk rows are left to place. Starting at max(p, f) also covers a pop that reaches into
    // the chunk: with f 3, c 4 and p 5, rows 5 and 6 land at 0 and 1.
    for (int i = std::max(p, f); i < extended; ++i)
        std::memcpy(state.fifo.data() + rowAt(i - p, kUpdaterDims), extendedEmbedding(i), kUpdaterDims * sizeof(float));
    // These come from the fresh predictions, not from fifoPreds, so unlike the embeddings they
    // need no in-place move.
    for (int i = p; i < extended; ++i)
        std::memcpy(state.fifoPreds.data() + rowAt(i - p, kUpdaterSpeakers), extendedPrediction(i), kUpdaterSpeakers * sizeof(float));
    std::fill(state.fifo.begin() + static_cast<std::ptrdiff_t>(rowAt(kept, kUpdaterDims)), state.fifo.end(), 0.0f);
    std::fill(state.fifoPreds.begin() + static_cast<std::ptrdiff_t>(rowAt(kept, kUpdaterSpeakers)), state.fifoPreds.end(), 0.0f);
    state.fifoLength = kept;
    return result;
}

Nemotron3StateUpdater::Quotas Nemotron3StateUpdater::quotas() const noexcept {
    Quotas q;
    // An equal share of the cache less the silence rows set aside for each speaker. For example,
    // 100 places among 4 speakers with 5 silence rows each leave 20, and a rate of 0.75 then gives
    // a count of 15.
    q.perSpeaker = config_.spkcacheLen / kUpdaterSpeakers - config_.spkcacheSilFramesPerSpk;
    q.strongBoost = quotaShare(config_.strongBoostRate, q.perSpeaker);
    q.weakBoost = quotaShare(config_.weakBoostRate, q.perSpeaker);
    q.minPositive = quotaShare(config_.minPosScoresRate, q.perSpeaker);
    return q;
}

// The score is the log of twice the probability that speaker k talks alone: ln(2 x p[k] x the
// product of 1 - p over the others), apart from clamping. It is above zero when that probability
// exceeds one half. With p[k] 0.9 and one other speaker at 0.1 it is ln 1.62, about 0.48; with the
// other at 0.9 it is ln 0.18, about -1.71.
std::vector<float> Nemotron3StateUpdater::logPredictionScores(std::span<const float> predictions, int n) const {
    const float theta = config_.predScoreThreshold;
    std::vector<float> scores(rowAt(n, kUpdaterSpeakers));
    float a[kUpdaterSpeakers], b[kUpdaterSpeakers];
    for (int t = 0; t < n; ++t) {
        const float* p = predictions.data() + rowAt(t, kUpdaterSpeakers);
        float sumB = 0;
        for (int k = 0; k < kUpdaterSpeakers; ++k) {
            // The lower bound theta keeps the logarithm finite at probabilities of exactly 0 or 1.
            // A NaN passes through std::max in this argument order and reaches sumB, which
            // disables the whole row.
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
    // The positive scores are counted over all rows first, because the second pass needs each
    // speaker's final count.
    const int minPositive = quotas().minPositive;
    int positive[kUpdaterSpeakers] = {};
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < kUpdaterSpeakers; ++k)
            if (predictions[rowAt(t, kUpdaterSpeakers) + k] > 0.5f && scores[rowAt(t, kUpdaterSpeakers) + k] > 0) ++positive[k];
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < kUpdaterSpeakers; ++k) {
            float& score = scores[rowAt(t, kUpdaterSpeakers) + k];
            // Written as a negation so that a NaN prediction is disabled too. A score at or below
            // zero, such as overlapped speech, survives only while its speaker has fewer than
            // minPositive positive ones, so a speaker rarely heard alone still has candidates.
            if (!(predictions[rowAt(t, kUpdaterSpeakers) + k] > 0.5f)) score = kUpdaterNegInf;
            else if (score <= 0 && positive[k] >= minPositive) score = kUpdaterNegInf;
        }
}

namespace {

// A score with its place, ordered best first: the higher score, and on equal scores the earlier
// place. Sorting these rather than places that look their scores up keeps the data in one array.
template <class Place>
struct RankedScore {
    float score;
    Place place;
};
// Breaking ties by place gives a strict order over distinct places, so the selected set does not
// depend on how nth_element arranges equal scores.
template <class Place>
bool rankedBefore(const RankedScore<Place>& x, const RankedScore<Place>& y) {
    return x.score != y.score ? x.score > y.score : x.place < y.place;
}

}  // namespace

void Nemotron3StateUpdater::boostTopScores(std::span<float> scores, int n, int count, float scale) const {
    // A quota can come out as zero or negative, and the nth_element position below needs at least
    // one row.
    if (count < 1) return;
    const float boost = scale * ln2;
    std::vector<RankedScore<int>> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < kUpdaterSpeakers; ++k) {
        rows.clear();
        for (int t = 0; t < n; ++t) {
            const float score = scores[rowAt(t, kUpdaterSpeakers) + k];
            if (score != kUpdaterNegInf) rows.push_back({score, t});
        }
        const auto m = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(count), rows.size()));
        if (m == 0) continue;
        // Only membership in the best m matters, so a partial ordering is enough. The boost goes
        // to the scores themselves, not to these copies, so it cannot disturb the ranking under
        // way.
        std::nth_element(rows.begin(), rows.begin() + (m - 1), rows.end(), rankedBefore<int>);
        for (std::ptrdiff_t i = 0; i < m; ++i) scores[rowAt(rows[static_cast<std::size_t>(i)].place, kUpdaterSpeakers) + k] += boost;
    }
}

namespace {

// The kept flat indices in ascending order, -1 (last) for disabled or unfilled places.
std::vector<std::int64_t> selectCacheIndices(std::span<const float> scores, int rows, int capacity) {
    const std::int64_t pairs = std::int64_t{kUpdaterSpeakers} * rows;
    constexpr std::int64_t disabled = std::numeric_limits<std::int64_t>::max();
    // Flat index speaker x rows + row, speaker by speaker.
    std::vector<RankedScore<std::int64_t>> flat;
    flat.reserve(static_cast<std::size_t>(pairs));
    for (int k = 0; k < kUpdaterSpeakers; ++k)
        for (int t = 0; t < rows; ++t)
            flat.push_back({scores[rowAt(t, kUpdaterSpeakers) + k], std::int64_t{k} * rows + t});
    // When every pair fits, nothing has to be ranked and the partial ordering is skipped.
    const auto keep = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(std::max(capacity, 0), pairs));
    if (keep > 0 && keep < static_cast<std::ptrdiff_t>(pairs))
        std::nth_element(flat.begin(), flat.begin() + (keep - 1), flat.end(), rankedBefore<std::int64_t>);
    std::vector<std::int64_t> indices;
    indices.reserve(static_cast<std::size_t>(std::max(capacity, 0)));
    for (std::ptrdiff_t i = 0; i < keep; ++i) {
        const auto& kept = flat[static_cast<std::size_t>(i)];
        // The largest value stands for a disabled place so that the sort puts it last; only then
        // does it become -1. With 5 rows and capacity 4, picks at speaker 2 row 3 and speaker 0
        // row 2 plus one disabled pick give 2, 13, -1, -1.
        indices.push_back(kept.score == kUpdaterNegInf ? disabled : kept.place);
    }
    indices.resize(static_cast<std::size_t>(std::max(capacity, 0)), disabled);
    std::sort(indices.begin(), indices.end());
    for (auto& index : indices)
        if (index == disabled) index = -1;
    return indices;
}

}  // namespace

// Runs the same selection as keptCandidates but marks empty places with maxIndex, so here `scores`
// must already include the silence rows.
std::vector<std::int64_t> Nemotron3StateUpdater::topCacheIndices(std::span<const float> scores, int rows) const {
    auto indices = selectCacheIndices(scores, rows, config_.spkcacheLen);
    for (auto& index : indices)
        if (index < 0) index = Nemotron3Config::maxIndex;
    return indices;
}

std::vector<int> Nemotron3StateUpdater::keptCandidates(std::span<const float> predictions, int n) const {
    const int C = config_.spkcacheLen;
    const int S = config_.spkcacheSilFramesPerSpk;
    const auto q = quotas();
    auto scores = logPredictionScores(predictions, n);
    disableLowScores(predictions, scores, n);
    // Rows from C on are the newest, since update lists the cache rows before the popped ones.
    // Raising them helps recent speech against what the cache already holds.
    if (config_.scoresBoostLatest > 0 && n > C)
        for (std::size_t i = rowAt(C, kUpdaterSpeakers); i < rowAt(n, kUpdaterSpeakers); ++i)
            if (scores[i] != kUpdaterNegInf) scores[i] += config_.scoresBoostLatest;
    // The weak boost ranks the scores as the strong one left them, so a row in both selections
    // gains 3 x ln 2 in all, about 2.08. The boosts favour a number of rows per speaker but do not
    // guarantee them.
    boostTopScores(scores, n, q.strongBoost, 2.0f);
    boostTopScores(scores, n, q.weakBoost, 1.0f);
    const int rows = n + S;
    // The scores are row-major, so growing the array adds S whole rows at the end. Their infinite
    // score ranks them ahead of every real candidate for each speaker.
    scores.resize(rowAt(rows, kUpdaterSpeakers), kUpdaterPosInf);  // the silence slots
    // Disabled places are told apart by a negative index, so no real index is mistaken for one.
    const auto indices = selectCacheIndices(scores, rows, C);
    std::vector<int> kept(static_cast<std::size_t>(C));
    for (int j = 0; j < C; ++j) {
        const std::int64_t index = indices[static_cast<std::size_t>(j)];
        // Undoes the flat index. With n 8 and S 2 there are 10 rows: index 23 is row 3 for speaker
        // 2, while index 28 is row 8, a silence slot. The result is grouped by speaker and in row
        // order within each, and a row picked for two speakers appears twice.
        const std::int64_t t = index < 0 ? -1 : index % rows;
        kept[static_cast<std::size_t>(j)] = t < 0 || t >= n ? -1 : static_cast<int>(t);
    }
    return kept;
}

// Gathers rows as update does, but into the caller's buffers. Each output must hold spkcacheLen
// rows and must not overlap its input, because a later place can need a row with a lower number.
void Nemotron3StateUpdater::compressSpeakerCache(std::span<const float> embeddings, std::span<const float> predictions,
                                                 int n, std::span<float> outEmbeddings,
                                                 std::span<float> outPredictions) const {
    const auto kept = keptCandidates(predictions, n);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const int t = kept[j];
        float* e = outEmbeddings.data() + rowAt(static_cast<std::int64_t>(j), kUpdaterDims);
        float* p = outPredictions.data() + rowAt(static_cast<std::int64_t>(j), kUpdaterSpeakers);
        if (t < 0) {
            std::memcpy(e, silenceEmbedding_.data(), kUpdaterDims * sizeof(float));
            std::fill(p, p + kUpdaterSpeakers, 0.0f);
        } else {
            std::memcpy(e, embeddings.data() + rowAt(t, kUpdaterDims), kUpdaterDims * sizeof(float));
            std::memcpy(p, predictions.data() + rowAt(t, kUpdaterSpeakers), kUpdaterSpeakers * sizeof(float));
        }
    }
}

}  // namespace vocalith
