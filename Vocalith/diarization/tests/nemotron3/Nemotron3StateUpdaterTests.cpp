/*
 * Checks how a model result is folded into the streaming state: core chunk rows join the FIFO, the
 * oldest FIFO rows move to the speaker cache, and a cache that would overflow is compressed by
 * score. The first tests use labelled rows, so that the origin of each row can be read from its
 * value. Others call the scoring, disabling, boosting and selection steps one at a time. The last
 * test replays whole updates in a NumPy transcription and compares the resulting states, which
 * also covers the order of those steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "../PythonOracle.h"
#include "Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3StateUpdater.h"

namespace vocalith {
namespace {

using test::K;
using test::D;
using test::U;
// Its negative marks a disabled score, one that boosting leaves alone and that selection never
// turns into a cache row.
constexpr float kUpdaterInf = std::numeric_limits<float>::infinity();

// Model outputs for a packed sequence of `rows` rows: embedding row r carries 1000 + r in value
// 0, prediction row r carries r in slot 0 (and `probability` elsewhere), 10 ms row i carries i.
struct Outputs {
    // Row-major buffers: embeddings has one row of D for each chunk frame, predictions one row of
    // K for each packed row, and highRes U rows of K for each packed row.
    std::vector<float> embeddings, predictions, highRes;
};
// Labels lie in separate ranges: chunk embeddings from 1000, cache rows from 500 and FIFO rows
// from 100 in filled(). A row found in the state afterwards therefore tells which buffer it came
// from.
Outputs numbered(const Nemotron3Config& c, float probability = 0.0f) {
    Outputs o;
    const int T = c.chunkEncFrames();
    const int N = c.packedFrames();
    o.embeddings.assign(static_cast<std::size_t>(T) * D, 0.0f);
    for (int r = 0; r < T; ++r) o.embeddings[static_cast<std::size_t>(r) * D] = 1000.0f + static_cast<float>(r);
    o.predictions.assign(static_cast<std::size_t>(N) * K, probability);
    for (int r = 0; r < N; ++r) o.predictions[static_cast<std::size_t>(r) * K] = static_cast<float>(r);
    o.highRes.assign(static_cast<std::size_t>(N) * U * K, 0.0f);
    // Packed row r owns high-resolution rows r * 8 to r * 8 + 7, so a result that starts at packed
    // row 38 starts with the value 304.
    for (int i = 0; i < N * U; ++i) o.highRes[static_cast<std::size_t>(i) * K] = static_cast<float>(i);
    return o;
}

// A state with `cache` and `fifo` valid rows, row r of each carrying its label in value 0.
Nemotron3StreamingState filled(const Nemotron3Config& c, int cache, int fifo) {
    Nemotron3StreamingState s(c);
    for (int r = 0; r < cache; ++r) s.spkcache[static_cast<std::size_t>(r) * D] = 500.0f + static_cast<float>(r);
    for (int r = 0; r < fifo; ++r) s.fifo[static_cast<std::size_t>(r) * D] = 100.0f + static_cast<float>(r);
    // The lengths decide how many rows count, so they must match the rows labelled above. The
    // stored predictions and the compressed flag stay as the constructor leaves them.
    s.spkcacheLength = cache;
    s.fifoLength = fifo;
    return s;
}

// Reads value 0 of row r, where the helpers above put the labels.
float label(const std::vector<float>& rows, int r) { return rows[static_cast<std::size_t>(r) * D]; }

TEST(Nemotron3StateUpdater, Quotas) {
    // The quota is 264 / 8 = 33 places per speaker, less one silence slot, so 32. The others are
    // shares of it: 0.75 gives 24 strong boosts, 1.5 gives 48 weak ones and 0.5 gives a minimum of
    // 16 positives.
    EXPECT_EQ(Nemotron3StateUpdater(Nemotron3Config::low, {}).quotas(), (Nemotron3StateUpdater::Quotas{32, 24, 48, 16}));
    auto c = Nemotron3Config::fast;
    // 188 does not divide evenly: 188 / 8 is cut to 23, less 1 is 22. The share 0.75 * 22 = 16.5
    // is cut to 16 as well, so both roundings go down.
    c.spkcacheLen = 188;
    EXPECT_EQ(Nemotron3StateUpdater(c, {}).quotas(), (Nemotron3StateUpdater::Quotas{22, 16, 33, 11}));
}

TEST(Nemotron3StateUpdater, FifoPopsAtLeastAnUpdatePeriod) {
    const auto& c = Nemotron3Config::fast;  // fifoLen 40, period 40, T 13
    const Nemotron3StateUpdater updater(c, {});
    const auto o = numbered(c);
    {
        // With no left context and a right context of 4, the core is 13 - 4 = 9 rows, which brings
        // the FIFO to 38 + 9 = 47.
        auto s = filled(c, 0, 38);
        const auto r = updater.update(s, o.embeddings, 13, o.predictions, o.highRes, 0, 4);
        // 38 + 9 = 47 > 40: pop max(7, 40) = 40, 7 stay: FIFO rows 38..46 of the extended FIFO.
        EXPECT_EQ(s.fifoLength, 7);
        // In the extended FIFO the old rows are 0 to 37 and the core rows 38 to 46. The 40 popped
        // rows include core rows 0 and 1, so what remains starts with core row 2 and ends with
        // core row 8.
        EXPECT_EQ(label(s.fifo, 0), 1000.0f + 2);
        EXPECT_EQ(label(s.fifo, 6), 1000.0f + 8);
        // Places after the valid rows are cleared, so nothing of the old FIFO lingers there.
        EXPECT_EQ(label(s.fifo, 7), 0.0f);
        EXPECT_EQ(s.fifoPreds[0], 38.0f + 2);  // the chunk's row 2 sits at packed row 0 + 38 + 2
        EXPECT_EQ(s.spkcacheLength, 40);
        // 40 rows fit into the empty cache, so they are appended in order and no compression takes
        // place.
        EXPECT_FALSE(s.spkcacheCompressed);
        EXPECT_EQ(label(s.spkcache, 0), 100.0f);
        EXPECT_EQ(label(s.spkcache, 37), 137.0f);
        EXPECT_EQ(label(s.spkcache, 38), 1000.0f);
        EXPECT_EQ(label(s.spkcache, 39), 1001.0f);
        EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(5) * K], 5.0f);  // fresh FIFO prediction of row 5
        // Nine core rows give 9 * 8 = 72 high-resolution frames. Rows popped to the cache are
        // still reported, since the result depends on the core and not on where its rows end up.
        EXPECT_EQ(r.frameCount, 72);
        EXPECT_EQ(r.probabilities.size(), 72u * K);
        // The core starts right after 0 cache rows and 38 FIFO rows, hence at high-resolution row
        // 38 * 8.
        EXPECT_EQ(r.probabilities[0], static_cast<float>(38 * U));
    }
    {
        // The boundary from the other side: 30 + 9 = 39 stays within the capacity of 40, so the
        // update period plays no part.
        auto s = filled(c, 0, 30);
        updater.update(s, o.embeddings, 13, o.predictions, o.highRes, 0, 4);
        EXPECT_EQ(s.fifoLength, 39);  // 39 <= 40: nothing popped
        EXPECT_EQ(s.spkcacheLength, 0);
        EXPECT_EQ(label(s.fifo, 29), 129.0f);
        EXPECT_EQ(label(s.fifo, 30), 1000.0f);
    }
}

// An empty core flushes the FIFO, although it is far from full.
TEST(Nemotron3StateUpdater, AChunkWithoutCoreMovesTheWholeFifo) {
    const auto& c = Nemotron3Config::fast;
    const Nemotron3StateUpdater updater(c, {});
    const auto o = numbered(c);
    // Distinct lengths for cache and FIFO show that the five moved rows are appended after the
    // three already there, giving 8.
    auto s = filled(c, 3, 5);
    // chunkEncLength 0: no core frame.
    const auto r = updater.update(s, o.embeddings, 0, o.predictions, o.highRes, 0, 4);
    EXPECT_EQ(r.frameCount, 0);
    EXPECT_TRUE(r.probabilities.empty());
    EXPECT_EQ(s.fifoLength, 0);
    EXPECT_EQ(s.spkcacheLength, 8);
    EXPECT_EQ(label(s.spkcache, 3), 100.0f);
    EXPECT_EQ(label(s.spkcache, 7), 104.0f);
    // The whole buffer is compared, so each of the five vacated rows must have been zeroed, not
    // just dropped from the count.
    EXPECT_EQ(s.fifo, std::vector<float>(s.fifo.size(), 0.0f));
}

TEST(Nemotron3StateUpdater, ResultIsTheCoreRowsOnly) {
    // The first three arguments give 9 core frames between 2 frames of left and 4 of right
    // context, 15 in all.
    const Nemotron3Config c(9, 2, 4, 40, 264, 40, "x", false);  // T 15
    const Nemotron3StateUpdater updater(c, {});
    const auto o = numbered(c);
    auto s = filled(c, 4, 6);
    // With a full chunk, min(15 - 2, 15 - 2 - 4) leaves 9 core rows, numbers 2 to 10 of the chunk.
    const auto r = updater.update(s, o.embeddings, 15, o.predictions, o.highRes, 2, 4);
    EXPECT_EQ(r.frameCount, 72);
    EXPECT_EQ(r.numSpeakers, K);
    // Core rows start at packed row 4 + 6 + 2 = 12.
    for (int i = 0; i < 72; ++i) ASSERT_EQ(r.probabilities[static_cast<std::size_t>(i) * K], 12.0f * U + i);
    // The FIFO takes the core embeddings, not the context ones.
    EXPECT_EQ(s.fifoLength, 15);
    // FIFO row 6 follows the six old rows and holds chunk row 2, the first after the left context.
    // The last one, row 14, holds chunk row 10; rows 11 to 14 of the chunk are right context and
    // must not be stored, because a later chunk is to bring them as core.
    EXPECT_EQ(label(s.fifo, 6), 1002.0f);
    EXPECT_EQ(label(s.fifo, 14), 1010.0f);
}

TEST(Nemotron3StateUpdater, FirstOverflowCompressesWithSilenceSlots) {
    // C = 16, K = 8, S = 1: a quota of 1 frame per speaker and one silence slot.
    Nemotron3Config c(2, 0, 0, 4, 16, 4, "x", false);
    // The same value in each column makes a silence row easy to tell from the labelled rows.
    const auto silence = std::vector<float>(D, 0.25f);
    const Nemotron3StateUpdater updater(c, silence);
    // 16 cache places, 4 FIFO places and 2 chunk frames make 22 packed rows.
    const int N = c.packedFrames();
    std::vector<float> embeddings(static_cast<std::size_t>(c.chunkEncFrames()) * D, 0.0f);
    std::vector<float> predictions(static_cast<std::size_t>(N) * K, 0.0f);
    std::vector<float> highRes(static_cast<std::size_t>(N) * U * K, 0.0f);
    // 14 cache rows leave room for two more, so popping the four FIFO rows has to overflow the
    // cache.
    auto s = filled(c, 14, 4);
    // Speaker 0 speaks in cache rows 2 and 9 (0.9, 0.8), speaker 3 in FIFO row 1 (packed 15).
    predictions[static_cast<std::size_t>(2) * K + 0] = 0.9f;
    predictions[static_cast<std::size_t>(9) * K + 0] = 0.8f;
    predictions[static_cast<std::size_t>(15) * K + 3] = 0.95f;
    // Labels the first chunk row. Both chunk rows stay in the FIFO, so this value must not turn up
    // in the cache.
    embeddings[0] = 1000.0f;
    // The cache has not been compressed before, so its rows are scored with the predictions of
    // this call. That is why the probabilities above were placed in the packed predictions and not
    // in the state.
    updater.update(s, embeddings, 2, predictions, highRes, 0, 0);
    // 4 + 2 > 4: pop 4; 14 + 4 > 16: compress 18 candidates to 16.
    EXPECT_TRUE(s.spkcacheCompressed);
    // The length is the full capacity although three frames and eight silence slots fill just 11
    // places; the other five are filled up with silence.
    EXPECT_EQ(s.spkcacheLength, 16);
    EXPECT_EQ(s.fifoLength, 2);
    // Grouped by speaker in time order, each group closed by its silence slot: speaker 0's two
    // frames, then silence for speakers 0, 1 and 2, speaker 3's frame and silence, the silence
    // of speakers 4 to 7, and the unfilled places. A silence slot holds the learned embedding
    // and zero probabilities.
    const float expectedLabels[] = {502.0f, 509.0f, 0.25f, 0.25f, 0.25f, 101.0f, 0.25f, 0.25f};
    // The order comes from flat indices, speaker * 19 + row, with 18 candidates and one silence
    // row per speaker. Speaker 0 gives 2, 9 and 18, speakers 1 and 2 give 37 and 56, and speaker 3
    // gives 57 + 15 = 72 and 75. Sorted, they produce the labels above; 101 is FIFO row 1.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(label(s.spkcache, j), expectedLabels[j]) << j;
    // Probabilities move together with their embeddings, so place 0 has the values of cache row 2
    // and place 5 those of packed row 15.
    EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(0) * K], 0.9f);
    EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(1) * K], 0.8f);
    EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(5) * K + 3], 0.95f);
    for (int j = 8; j < 16; ++j) {
        EXPECT_EQ(label(s.spkcache, j), 0.25f) << j;
        // Looking at the last column as well shows that the full embedding was written, not just
        // its label.
        EXPECT_EQ(s.spkcache[static_cast<std::size_t>(j) * D + D - 1], 0.25f);
    }
    for (int k = 0; k < K; ++k) EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(2) * K + k], 0.0f);
}

TEST(Nemotron3StateUpdater, ScoresUseLnTwoAndTreatNaNAsMinusInfinity) {
    const Nemotron3StateUpdater updater(Nemotron3Config::low, {});
    std::vector<float> p(2 * K, 0.0f);
    // In row 0 speaker 0 is likely and the seven others are at 0. Row 1 is all zeros but for the
    // NaN set next.
    p[0] = 0.9f;
    p[K + 1] = std::numeric_limits<float>::quiet_NaN();
    const auto scores = updater.logPredictionScores(p, 2);
    const float sumB = std::log(0.25f);  // ln max(0.1, 0.25), then seven ln 1
    // The score is the sum over speakers of ln(1 - p), plus ln p - ln(1 - p) for the speaker, plus
    // ln 2, with p and 1 - p raised to at least 0.25 before the logarithm. Here ln 0.25 cancels
    // and leaves ln 0.9 + ln 2, about 0.588. The brackets repeat the order of the additions,
    // because the comparison is exact and float sums depend on it.
    EXPECT_EQ(scores[0], (sumB + (std::log(0.9f) - std::log(0.25f))) + 0.6931472f);
    // A silent speaker in the same row has p raised to 0.25, which gives 2 * ln 0.25 + ln 2, about
    // -2.08.
    EXPECT_EQ(scores[1], (sumB + (std::log(0.25f) - 0.0f)) + 0.6931472f);
    // The sum over speakers is part of each score in the row, so a single NaN disables the row for
    // all eight speakers and not just for speaker 1.
    for (int k = 0; k < K; ++k) EXPECT_EQ(scores[static_cast<std::size_t>(K + k)], -kUpdaterInf) << k;
    // Pinned to this literal since the exact comparisons here and the NumPy transcription use the
    // same digits.
    EXPECT_EQ(Nemotron3StateUpdater::ln2, 0.6931472f);
}

// A probability of at most 0.5 disables a score whatever its value. A score that is not above zero
// is disabled too, but only for a speaker who already has the minimum number of positive scores,
// so that quiet speakers keep some candidates.
TEST(Nemotron3StateUpdater, DisablingKeepsNegativeScoresOfSpeakersWithFewPositives) {
    Nemotron3Config c = Nemotron3Config::low;  // min positive 16
    const Nemotron3StateUpdater updater(c, {});
    // Scores start at 1, so any change to a score comes from the rule on probabilities or the one
    // on counts.
    std::vector<float> p(3 * K, 0.0f), scores(3 * K, 1.0f);
    p[0] = 0.9f;           // positive score kept
    p[K] = 0.7f;           // score below 0 but speaker 0 has 1 < 16 positives: kept
    scores[K] = -2.0f;
    p[2 * K] = 0.3f;       // p <= 0.5: disabled
    updater.disableLowScores(p, scores, 3);
    EXPECT_EQ(scores[0], 1.0f);
    EXPECT_EQ(scores[K], -2.0f);
    EXPECT_EQ(scores[2 * K], -kUpdaterInf);
    // The score of 1 does not help: the probability decides first.
    EXPECT_EQ(scores[1], -kUpdaterInf);  // p = 0 for speaker 1
    // The minimum is now int(0 * 32) = 0. Speaker 0's single positive score meets it, so the -2 in
    // row 1 is no longer spared.
    c.minPosScoresRate = 0.0f;    // every count meets a minimum of 0
    std::vector<float> again(3 * K, 1.0f);
    again[K] = -2.0f;
    // A new updater is built here because the minimum is derived from the configuration it is
    // given.
    Nemotron3StateUpdater(c, {}).disableLowScores(p, again, 3);
    EXPECT_EQ(again[K], -kUpdaterInf);
}

TEST(Nemotron3StateUpdater, TiesAtTheCutKeepTheEarlierRow) {
    const Nemotron3StateUpdater updater(Nemotron3Config::low, {});
    // Speaker 0: rows 1, 2, 3 tie; boosting two picks rows 1 and 2. Row 0 is disabled.
    std::vector<float> scores(4 * K, -kUpdaterInf);
    scores[0 * K] = -kUpdaterInf;
    scores[1 * K] = 1.0f;
    scores[2 * K] = 1.0f;
    scores[3 * K] = 1.0f;
    // The arguments after the scores are the number of rows, how many to boost for each speaker,
    // and the factor on ln 2.
    updater.boostTopScores(scores, 4, 2, 1.0f);
    EXPECT_EQ(scores[1 * K], 1.0f + 0.6931472f);
    EXPECT_EQ(scores[2 * K], 1.0f + 0.6931472f);
    EXPECT_EQ(scores[3 * K], 1.0f);
    // Adding to minus infinity changes nothing, and a disabled row must not take one of the two
    // boosts either.
    EXPECT_EQ(scores[0], -kUpdaterInf);
    updater.boostTopScores(scores, 4, 0, 2.0f);  // a count below 1 boosts nothing
    EXPECT_EQ(scores[3 * K], 1.0f);

    // Selection: C = 264 > pairs here, so everything enabled is kept; with a small cache the tie
    // at the cut keeps the smaller flat index.
    Nemotron3Config small(1, 0, 0, 1, 2, 1, "x", false);
    // A cache of two places forces a cut among the three equal scores that follow.
    const Nemotron3StateUpdater two(small, {});
    std::vector<float> s(3 * K, -kUpdaterInf);
    s[0 * K + 1] = 5.0f;  // speaker 1 row 0: flat 1 * 3 + 0 = 3
    s[2 * K + 0] = 5.0f;  // speaker 0 row 2: flat 2
    s[1 * K + 2] = 5.0f;  // speaker 2 row 1: flat 7
    // The flat indices are 2, 3 and 7 with equal scores, so the two smallest win. The result is in
    // ascending order, which groups the kept rows by speaker and then by time.
    EXPECT_EQ(two.topCacheIndices(s, 3), (std::vector<std::int64_t>{2, 3}));
    std::vector<float> one(3 * K, -kUpdaterInf);
    // Speaker 4 in row 0 has flat index 4 * 3 + 0 = 12 and is the one enabled score, so the second
    // place stays open. 99999 marks such a place; being larger than real indices here, it sorts to
    // the end.
    one[0 * K + 4] = 1.0f;
    EXPECT_EQ(two.topCacheIndices(one, 3), (std::vector<std::int64_t>{12, 99999}));
}

// The update written again in NumPy, step by step, in single precision.
const char* const kNumpyUpdate = R"PY(
import json, sys
import numpy as np
f32 = np.float32
cases = json.load(open(sys.argv[1]))
out = []
for d in cases:
    K, D, U = 8, 512, 8
    C, F, T, S, period = d["C"], d["F"], d["T"], d["S"], d["period"]
    theta, latest = f32(0.25), f32(0.05)
    ln2 = f32(0.6931472)
    spk = np.array(d["spkcache"], dtype=f32).reshape(C, D)
    spkP = np.array(d["spkcachePreds"], dtype=f32).reshape(C, K)
    fifo = np.array(d["fifo"], dtype=f32).reshape(F, D)
    s, f, compressed = d["spkcacheLength"], d["fifoLength"], d["compressed"]
    emb = np.array(d["embeddings"], dtype=f32).reshape(T, D)
    preds = np.array(d["predictions"], dtype=f32).reshape(-1, K)
    lc, rc, enc = d["lc"], d["rc"], d["chunkEncLength"]
    c = min(max(enc - lc, 0), T - lc - rc)
    ext = np.concatenate([fifo[:f], emb[lc:lc + c]])
    extP = np.concatenate([preds[s:s + f], preds[s + f + lc:s + f + lc + c]])
    if c == 0:
        p = f
    elif f + c > F:
        p = min(max(f + c - F, period), f + c)
    else:
        p = 0
    newFifo = np.zeros((F, D), dtype=f32); newFifoP = np.zeros((F, K), dtype=f32)
    newFifo[:f + c - p] = ext[p:]; newFifoP[:f + c - p] = extP[p:]
    selected = []
    if s + p <= C:
        spk[s:s + p] = ext[:p]; spkP[s:s + p] = extP[:p]; s = s + p
    else:
        cand = np.concatenate([spk[:s], ext[:p]])
        candP = np.concatenate([spkP[:s] if compressed else preds[:s], extP[:p]])
        n = s + p
        q = C // K - S
        strong = int(f32(0.75) * f32(q)); weak = int(f32(1.5) * f32(q)); minpos = int(f32(0.5) * f32(q))
        a = np.log(np.maximum(candP, theta)); b = np.log(np.maximum(f32(1) - candP, theta))
        B = b[:, 0].copy()
        for k in range(1, K):
            B = B + b[:, k]
        sc = (B[:, None] + (a - b)) + ln2
        pos = ((candP > 0.5) & (sc > 0)).sum(axis=0)
        sc[~(candP > 0.5)] = -np.inf
        for k in range(K):
            if pos[k] >= minpos:
                sc[(candP[:, k] > 0.5) & (sc[:, k] <= 0), k] = -np.inf
        if latest > 0 and n > C:
            tail = sc[C:]
            tail[tail != -np.inf] += latest
        for count, scale in ((strong, f32(2)), (weak, f32(1))):
            if count < 1:
                continue
            for k in range(K):
                rows = [t for t in range(n) if sc[t, k] != -np.inf]
                rows.sort(key=lambda t: (-sc[t, k], t))
                for t in rows[:min(count, n)]:
                    sc[t, k] += scale * ln2
        full = np.concatenate([sc, np.full((S, K), np.inf, dtype=f32)])
        pairs = [(full[t, k], k * (n + S) + t) for k in range(K) for t in range(n + S)]
        pairs.sort(key=lambda x: (-x[0], x[1]))
        kept = [idx if sc_ != -np.inf else 99999 for sc_, idx in pairs[:C]]
        kept += [99999] * (C - len(kept))
        kept.sort()
        selected = kept
        for j, idx in enumerate(kept):
            t = -1 if idx == 99999 else idx % (n + S)
            if t < 0 or t >= n:
                spk[j] = np.array(d["silence"], dtype=f32); spkP[j] = 0
            else:
                spk[j] = cand[t]; spkP[j] = candP[t]
        s = C; compressed = True
    out.append({"spkcache": spk.ravel().tolist(), "spkcachePreds": spkP.ravel().tolist(),
                "fifo": newFifo.ravel().tolist(), "fifoPreds": newFifoP.ravel().tolist(),
                "spkcacheLength": s, "fifoLength": f + c - p, "compressed": compressed, "selected": selected})
print(json.dumps(out))
)PY";

// The state before one update: valid cache and FIFO rows, whether the cache was compressed
// earlier, and the valid encoder frames of the chunk. The flag decides whether cache rows are
// scored with their stored predictions or with those of the current call.
struct CompressionCase {
    int cache, fifo;
    bool compressed;
    int encLength;
};

// Builds one random state and one set of outputs for each plan entry, has Python compute the
// updated states, then runs the updater on the same inputs. Each entry must lead to a compression,
// because that is the branch under test.
void expectNumpyUpdates(const Nemotron3Config& c, const std::vector<CompressionCase>& plan) {
    std::vector<float> silence(D);
    // A different value in each column, none of them above zero, reveals a silence row that was
    // shifted or cut short.
    for (int i = 0; i < D; ++i) silence[static_cast<std::size_t>(i)] = -static_cast<float>(i) / D;
    const Nemotron3StateUpdater updater(c, silence);
    // One seeded generator feeds all the cases in turn, so adding or reordering draws changes the
    // data of the cases after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<Nemotron3StreamingState> states;
    nlohmann::json cases = nlohmann::json::array();
    std::vector<std::vector<float>> embeddings, predictions;
    for (const auto& p : plan) {
        Nemotron3StreamingState s(c);
        for (auto& v : s.spkcache) v = uniform(random) - 0.5f;
        for (auto& v : s.fifo) v = uniform(random) - 0.5f;
        // Probabilities skewed so that a third are above 0.5 and some scores are negative.
        for (auto& v : s.spkcachePreds) v = std::pow(uniform(random), 2.0f);
        // Rows after the valid length are cleared as in a real state. The stored predictions keep
        // their random values there, which must not matter, since those rows are not candidates.
        for (int r = p.cache; r < c.spkcacheLen; ++r)
            for (int j = 0; j < D; ++j) s.spkcache[static_cast<std::size_t>(r) * D + j] = 0.0f;
        for (int r = p.fifo; r < c.fifoLen; ++r)
            for (int j = 0; j < D; ++j) s.fifo[static_cast<std::size_t>(r) * D + j] = 0.0f;
        s.spkcacheLength = p.cache;
        s.fifoLength = p.fifo;
        s.spkcacheCompressed = p.compressed;
        std::vector<float> e(static_cast<std::size_t>(c.chunkEncFrames()) * D), pr(static_cast<std::size_t>(c.packedFrames()) * K);
        for (auto& v : e) v = uniform(random);
        // A squared uniform value is above 0.5 when the draw is above 0.707, which is roughly 29
        // percent of the time.
        for (auto& v : pr) v = std::pow(uniform(random), 2.0f);
        // The contexts of 1 and 1 and the single silence slot are written out here and must agree
        // with the update call below and with the updater's own slot count.
        cases.push_back({{"C", c.spkcacheLen}, {"F", c.fifoLen}, {"T", c.chunkEncFrames()}, {"S", 1}, {"period", c.spkcacheUpdatePeriod},
                         {"spkcache", s.spkcache}, {"spkcachePreds", s.spkcachePreds}, {"fifo", s.fifo},
                         {"spkcacheLength", p.cache}, {"fifoLength", p.fifo}, {"compressed", p.compressed},
                         {"embeddings", e}, {"predictions", pr}, {"lc", 1}, {"rc", 1}, {"chunkEncLength", p.encLength},
                         {"silence", silence}});
        // Moved after the JSON has taken its values; the other way round the case would be sent
        // with emptied vectors.
        states.push_back(std::move(s));
        embeddings.push_back(std::move(e));
        predictions.push_back(std::move(pr));
    }
    // All cases go to Python in a single run, and the answers come back in the same order.
    const auto expected = diarization_tests::runPythonOracle(kNumpyUpdate, cases);
    ASSERT_TRUE(expected.is_array());
    // High-resolution values do not enter the state, so zeros of the right size are enough.
    const std::vector<float> highRes(static_cast<std::size_t>(c.packedFrames()) * U * K, 0.0f);
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        auto& s = states[i];
        updater.update(s, embeddings[i], plan[i].encLength, predictions[i], highRes, 1, 1);
        const auto& e = expected[i];
        EXPECT_EQ(s.spkcacheLength, e["spkcacheLength"].get<int>());
        EXPECT_EQ(s.fifoLength, e["fifoLength"].get<int>());
        EXPECT_EQ(s.spkcacheCompressed, e["compressed"].get<bool>());
        // The transcription fills this list in its compression branch alone. An empty list means
        // that the plan entry did not overflow the cache and the case tested nothing of interest.
        ASSERT_FALSE(e["selected"].empty());
        // An ASSERT inside the lambda leaves the lambda and not the test, so after a mismatch in
        // one buffer the others are still compared.
        const auto near = [](const std::vector<float>& got, const nlohmann::json& want, const char* what) {
            ASSERT_EQ(got.size(), want.size()) << what;
            for (std::size_t j = 0; j < got.size(); ++j)
                ASSERT_NEAR(got[j], want[j].get<double>(), 1e-6) << what << " at " << j;
        };
        near(s.spkcache, e["spkcache"], "spkcache");
        near(s.spkcachePreds, e["spkcachePreds"], "spkcachePreds");
        near(s.fifo, e["fifo"], "fifo");
        near(s.fifoPreds, e["fifoPreds"], "fifoPreds");
    }
}

// In the first plan the core is at most 3 rows. Entry one pops max(8 + 3 - 8, 4) = 4 rows, and 40
// + 4 exceeds 40. Entry four has one valid frame, which is left context, so the core is empty and
// all 3 FIFO rows are popped. In the second plan, 7 + 3 = 10 rows meet a period of 10 and all of
// them leave, while 6 + 3 = 9 are fewer than the period, so the pop is limited to 9.
TEST(Nemotron3StateUpdater, AgreesWithANumpyTranscriptionWhenCompressing) {
    // T 5, N 53, quota 4: the FIFO keeps some of its rows.
    expectNumpyUpdates(Nemotron3Config(3, 1, 1, 8, 40, 4, "x", false),
                       {{40, 8, false, 5}, {40, 6, true, 5}, {38, 8, false, 4}, {40, 3, true, 1}, {37, 7, true, 5}});
    // An update period longer than the FIFO: every row of the FIFO and some of the chunk's are
    // popped, and the chunk's rows are among the candidates.
    expectNumpyUpdates(Nemotron3Config(3, 1, 1, 8, 40, 10, "x", false), {{40, 7, true, 5}, {38, 6, false, 5}});
}

}  // namespace
}  // namespace vocalith
