/*
 * Checks how the streaming state takes in model output: a chunk's core joins the FIFO, the oldest
 * FIFO frames move to the speaker cache when it overflows, and the cache is compressed back to its
 * size when it grows too long. Embeddings carry their frame number in the first value, so a test
 * can read from the state which frames were kept and in what order. The silence embedding is given
 * a value that no frame number has. Other tests cover the running silence mean and the checks on
 * input lengths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "Vocalith/diarization/sortformer/SortformerStateUpdater.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

constexpr int N = SortformerConfig::numSpeakers;
constexpr int D = SortformerConfig::preEncoderDims;

// `frames` embeddings whose first value is `first + frame`.
std::vector<float> embeddings(int frames, float first = 0.0f) {
    // The remaining values are the same in all frames; only the first of each 512 tells them
    // apart.
    std::vector<float> e(static_cast<std::size_t>(frames) * D, 0.5f);
    for (int f = 0; f < frames; ++f) e[static_cast<std::size_t>(f) * D] = first + static_cast<float>(f);
    return e;
}

// One speaker speaking alone in every frame.
std::vector<float> predictions(int frames, int speaker, float value = 0.9f) {
    // 0.05 stands for a quiet speaker: a frame with one voice sums to 0.9 + 3 × 0.05 = 1.05.
    std::vector<float> p(static_cast<std::size_t>(frames) * N, 0.05f);
    for (int f = 0; f < frames; ++f) p[static_cast<std::size_t>(f) * N + speaker] = value;
    return p;
}

TEST(SortformerStateUpdaterTest, FirstChunkSplitsCoreAndRightContext) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig);
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    std::vector<float> preds(13 * N);
    // Each value is its own index, so the first value of a part shows where it was cut.
    for (std::size_t i = 0; i < preds.size(); ++i) preds[i] = static_cast<float>(i);
    // No left context and 7 frames of right context leave 13 − 0 − 7 = 6 core frames: 24 confirmed
    // values, then 28 tentative ones starting at index 24.
    const auto result = updater.streamingUpdate(state, embeddings(13), preds, 0, 7);
    ASSERT_EQ(result.confirmed.size(), 24u);
    ASSERT_EQ(result.tentative.size(), 28u);
    EXPECT_EQ(result.confirmedFrameCount(), 6);
    EXPECT_EQ(result.tentativeFrameCount(), 7);
    EXPECT_EQ(result.confirmed.front(), 0.0f);
    EXPECT_EQ(result.tentative.front(), 24.0f);
    EXPECT_EQ(state.fifoLength, 6);
    ASSERT_TRUE(state.fifoPreds);
    EXPECT_EQ(state.fifoPreds->size(), 24u);
    // Only the core is stored. The right context comes again with the next chunk, and keeping it
    // here would enter those frames twice.
    EXPECT_EQ(state.fifo.size(), 6u * D);
    EXPECT_EQ(state.spkcacheLength, 0);
    EXPECT_FALSE(state.spkcachePreds);
}

TEST(SortformerStateUpdaterTest, FifoOverflowMovesThePeriodAndCompressionKeepsTheCacheSize) {
    const SortformerConfig& config = SortformerConfig::defaultConfig;
    const SortformerStateUpdater updater(config);
    SortformerStreamingState state(config);
    int frame = 0;
    for (int chunk = 1; chunk <= 40; ++chunk) {
        // The first chunk has nothing before it. Later ones repeat one frame as left context,
        // which is why their embeddings start at frame − 1.
        const int lc = chunk == 1 ? 0 : 1;
        // Each chunk's core speaks as speaker (chunk % 4); the model sees the state as it is.
        auto preds = predictions(state.spkcacheLength + state.fifoLength + lc + 6 + 7, chunk % 4);
        const auto result = updater.streamingUpdate(state, embeddings(lc + 6 + 7, static_cast<float>(frame - lc)), preds, lc, 7);
        // Only the core moves the position on, so the contexts of neighbouring chunks overlap.
        frame += 6;
        EXPECT_EQ(result.confirmedFrameCount(), 6);
        if (chunk < 7) {
            EXPECT_EQ(state.spkcacheLength, 0) << chunk;
        }
        if (chunk == 7) {
            // Six chunks leave 36 frames in the FIFO. The seventh makes 42, over the limit of 40,
            // so 31 move to the cache and 11 stay.
            EXPECT_EQ(state.fifoLength, 11);
            EXPECT_EQ(state.spkcacheLength, 31);
            // The cache has no predictions of its own until it overflows, so they are checked
            // below only when present.
            EXPECT_FALSE(state.spkcachePreds);
            EXPECT_EQ(state.spkcache[0], 0.0f);  // the oldest frame moved first
        }
        EXPECT_LE(state.fifoLength, config.fifoLen);
        EXPECT_LE(state.spkcacheLength, config.spkcacheLen);
        // Length fields and vectors are kept separately and must agree after each update.
        EXPECT_EQ(state.spkcache.size(), static_cast<std::size_t>(state.spkcacheLength) * D);
        EXPECT_EQ(state.fifo.size(), static_cast<std::size_t>(state.fifoLength) * D);
        if (state.spkcachePreds) {
            EXPECT_EQ(state.spkcachePreds->size(), static_cast<std::size_t>(state.spkcacheLength) * N);
        }
    }
    // The seventh move comes at chunk 38 and would bring the cache to 7 × 31 = 217 frames, so
    // compression must have cut it back to 188.
    EXPECT_EQ(state.spkcacheLength, 188);
    ASSERT_TRUE(state.spkcachePreds);
}

// A cache of `n` frames whose frame f carries f in its first embedding value.
SortformerStreamingState cacheOf(int n, std::vector<float> preds) {
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    state.spkcache = embeddings(n);
    state.spkcacheLength = n;
    state.spkcachePreds = std::move(preds);
    // Frame numbers start at 0, so −1 marks a silence slot without doubt when the cache is read
    // back.
    state.meanSilenceEmbedding.assign(D, -1.0f);
    return state;
}

struct Slot {
    int frame;    // -1: silence embedding
    int speaker;  // the speaker block it sits in
};

// Reads the compressed cache back as frames, checking the silence slots' zero predictions.
std::vector<int> framesOf(const SortformerStreamingState& s) {
    std::vector<int> frames;
    for (int i = 0; i < s.spkcacheLength; ++i) {
        const float id = s.spkcache[static_cast<std::size_t>(i) * D];
        if (id == -1.0f) {
            for (int k = 0; k < N; ++k) EXPECT_EQ((*s.spkcachePreds)[static_cast<std::size_t>(i) * N + k], 0.0f);
            frames.push_back(-1);
        } else {
            frames.push_back(static_cast<int>(id));
        }
    }
    return frames;
}

TEST(SortformerStateUpdaterTest, CompressionKeepsEachSpeakersFramesInOrderThenItsSilenceSlots) {
    // 200 frames: speaker s speaks alone in frames 10s..10s+9 (40 frames), the rest is silence.
    std::vector<float> preds(200 * N, 0.05f);
    // The four voices fill frames 0 to 39, ten each, and frames 40 to 199 stay at 0.05 for
    // everyone.
    for (int s = 0; s < N; ++s)
        for (int f = 10 * s; f < 10 * s + 10; ++f) preds[static_cast<std::size_t>(f) * N + s] = 0.9f;
    auto state = cacheOf(200, preds);
    // Works on the state in place: 200 frames have to shrink to 188.
    SortformerStateUpdater(SortformerConfig::defaultConfig).compressSpkcache(state);
    ASSERT_EQ(state.spkcacheLength, 188);
    ASSERT_EQ(state.spkcache.size(), 188u * D);
    const auto frames = framesOf(state);
    // Four blocks of 10 frames and 3 silence slots make 52 entries. The remaining 136 of the 188
    // are silence as well.
    std::vector<int> expected;
    for (int s = 0; s < N; ++s) {
        for (int f = 10 * s; f < 10 * s + 10; ++f) expected.push_back(f);
        for (int k = 0; k < 3; ++k) expected.push_back(-1);
    }
    // Silent frames only enter as empty picks, which carry the silence embedding.
    expected.resize(188, -1);
    EXPECT_EQ(frames, expected);
}

TEST(SortformerStateUpdaterTest, OverlapFramesStayOnlyWhileASpeakerHasFewCleanFrames) {
    // The two counts sit on both sides of the limit: with 21 clean frames the overlap is still let
    // in, with 22 it is not.
    for (const int clean : {21, 22}) {
        std::vector<float> preds(200 * N, 0.05f);
        for (int f = 0; f < clean; ++f) preds[static_cast<std::size_t>(f) * N] = 0.9f;
        // Frames 100..104: speakers 0 and 1 at once (score ≤ 0 for both).
        for (int f = 100; f < 105; ++f) {
            preds[static_cast<std::size_t>(f) * N] = 0.9f;
            preds[static_cast<std::size_t>(f) * N + 1] = 0.9f;
        }
        auto state = cacheOf(200, preds);
        SortformerStateUpdater(SortformerConfig::defaultConfig).compressSpkcache(state);
        const auto frames = framesOf(state);
        // Speaker 0's block comes first: its clean frames, then maybe the overlap frames.
        std::vector<int> block(frames.begin(), frames.begin() + clean);
        for (int f = 0; f < clean; ++f) EXPECT_EQ(block[static_cast<std::size_t>(f)], f);
        // The entry right after the clean frames is either the first overlap frame or a silence
        // slot.
        const bool overlapKept = frames[static_cast<std::size_t>(clean)] == 100;
        EXPECT_EQ(overlapKept, clean < 22) << clean;
        // Speaker 1 has no clean frame, so it keeps the overlap frames either way.
        const auto firstOverlapOfOne = std::find(frames.begin() + clean + (overlapKept ? 5 : 0) + 3, frames.end(), 100);
        // The search starts behind speaker 0's block: its clean frames, 5 overlap frames if kept,
        // and 3 silence slots. A frame 100 found there belongs to speaker 1.
        EXPECT_NE(firstOverlapOfOne, frames.end()) << clean;
    }
}

TEST(SortformerStateUpdaterTest, NanPredictionsAreNeverPicked) {
    std::vector<float> preds(200 * N, 0.05f);
    for (int f = 0; f < 10; ++f) preds[static_cast<std::size_t>(f) * N] = 0.9f;
    // Frame 3 in the middle of speaker 0's run, then frame 150 for speaker 2 in a silent stretch.
    // A NaN compares false with everything, so it could upset a ranking by score.
    preds[3 * N] = std::numeric_limits<float>::quiet_NaN();
    preds[150 * N + 2] = std::numeric_limits<float>::quiet_NaN();
    auto state = cacheOf(200, preds);
    SortformerStateUpdater(SortformerConfig::defaultConfig).compressSpkcache(state);
    const auto frames = framesOf(state);
    const std::vector<int> speakerZero(frames.begin(), frames.begin() + 12);
    // Frame 3 is left out and the order of the others is kept: 9 frames and 3 silence slots make
    // the 12 entries.
    EXPECT_EQ(speakerZero, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, -1, -1, -1}));
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 150), 0);
}

TEST(SortformerStateUpdaterTest, SilenceMeanTakesFramesSummingBelowTheThreshold) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig);
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    // A full FIFO of 40 frames: frame 0 sums to 0.19, frame 1 to 0.2, the rest to 1.
    state.fifo.assign(40u * D, 3.0f);
    // Frame 0 gets an embedding of its own, so a silence mean of exactly 7 proves that no other
    // frame was averaged in.
    std::fill(state.fifo.begin(), state.fifo.begin() + D, 7.0f);
    state.fifoLength = 40;
    std::vector<float> fifoPreds(40 * N, 0.25f);
    // The limit itself does not count as silence: 4 × 0.0475 = 0.19 is taken and 4 × 0.05 = 0.2 is
    // not.
    for (int s = 0; s < N; ++s) {
        fifoPreds[static_cast<std::size_t>(s)] = 0.0475f;
        fifoPreds[static_cast<std::size_t>(N + s)] = 0.05f;
    }
    // The model's predictions cover the cache, the FIFO and the chunk in that order. The cache is
    // empty here, so the 40 FIFO frames come first and the 14 of the chunk follow.
    const auto preds = [&] {
        auto p = fifoPreds;
        const auto chunk = predictions(14, 0);
        p.insert(p.end(), chunk.begin(), chunk.end());
        return p;
    }();
    updater.streamingUpdate(state, embeddings(14), preds, 1, 7);
    // The 6 core frames raise the FIFO to 46; 31 move out, frame 0 among them, and 15 stay.
    EXPECT_EQ(state.spkcacheLength, 31);
    EXPECT_EQ(state.fifoLength, 15);
    EXPECT_EQ(state.silenceFrameCount, 1);
    EXPECT_EQ(state.meanSilenceEmbedding[0], 7.0f);
    EXPECT_EQ(state.meanSilenceEmbedding[D - 1], 7.0f);
}

TEST(SortformerStateUpdaterTest, ShortInputsFailWithTheirMessagesAndLeaveTheStateAlone) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig);
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    // With 6 frames in the FIFO and a left context of 1, a chunk of 14 needs 6 + 1 + 6 + 7 = 20
    // prediction frames, or 80 values. The cases fall short at 24 for the FIFO, at 52 up to the
    // core, and at 80 in full.
    updater.streamingUpdate(state, embeddings(13), predictions(13, 0), 0, 7);  // FIFO of 6
    const auto before = state;
    struct Case {
        const char* name;
        int chunkFrames;
        int predFrames;
        SortformerError::Case errorCase;
        std::string description;
    } cases[] = {
        {"fifo", 14, 5, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for FIFO in streaming update: 24 > 20"},
        {"core", 14, 10, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for chunk in streaming update: 52 > 40"},
        {"right context one value short", 14, 20, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for tentative predictions in streaming update: 80 > 79"},
        {"chunk shorter than its contexts", 7, 20, SortformerError::Case::insufficientChunkLength,
         "Insufficient chunk length: Not enough chunk embeddings for streaming update: 4096 > 3584"},
    };
    for (const auto& c : cases) {
        auto preds = predictions(c.predFrames, 0);
        // The shortfall here is a single value, which a count in whole frames could not express.
        if (std::string(c.name) == "right context one value short") preds.pop_back();
        const auto error = testsupport::catchError<SortformerError>(
            [&] { updater.streamingUpdate(state, embeddings(c.chunkFrames), preds, 1, 7); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), c.errorCase) << c.name;
        EXPECT_EQ(error->description(), c.description) << c.name;
        // The lengths must be checked before anything is written, so that a caller can go on with
        // the same state after a failure.
        EXPECT_EQ(state, before) << c.name;
    }
}

TEST(SortformerStateUpdaterTest, SigmoidAndCleanup) {
    EXPECT_EQ(SortformerStateUpdater::applySigmoid(std::vector<float>{0.0f}), std::vector<float>{0.5f});
    EXPECT_TRUE(SortformerStateUpdater::applySigmoid({}).empty());
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(D, 0.0f));
    // Room for the fullest moment before trimming: the cache with one move of 31 on top, and the
    // FIFO with one core of 6.
    EXPECT_GE(state.spkcache.capacity(), static_cast<std::size_t>(188 + 31) * D);
    EXPECT_GE(state.fifo.capacity(), static_cast<std::size_t>(40 + 6) * D);
    state.cleanup();
    // Cleanup leaves the mean empty, whereas a new state has 512 zeros, so the two can be told
    // apart.
    EXPECT_TRUE(state.meanSilenceEmbedding.empty());
    EXPECT_EQ(state.silenceFrameCount, 0);
}

}  // namespace
}  // namespace vocalith
