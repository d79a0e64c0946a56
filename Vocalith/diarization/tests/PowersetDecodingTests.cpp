/*
 * Exercises the step that turns raw per-class model scores into log-probabilities and on/off
 * weights for three speaker slots. Rows of scores are flattened and decoded as one chunk, and the
 * decoder adds to a statistics record that the summary logging later reads. Expected values are
 * worked by hand, except for the log-probabilities, which are compared with SciPy in a Python
 * process. Malformed scores must raise a typed error with an exact message, and log lines are
 * checked word for word through a capture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "PythonOracle.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/PowersetDecoding.h"
#include "platform/log/Log.h"

using namespace vocalith;

namespace {

using SlotWeights = std::vector<float>;

struct Decoded {
    DecodedPowersetChunk chunk;
    SegmentationDecodeStats stats;
};

// Needs at least one row, and rows of equal width, because the class count is taken from the
// first. The statistics start from zero on each call.
Decoded decodeRows(const std::vector<std::vector<float>>& rows, float onset = 0.5f) {
    std::vector<float> flat;
    for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
    Decoded d;
    d.chunk = decodePowersetChunk(flat, static_cast<int>(rows.size()), static_cast<int>(rows.front().size()),
                                  defaultPowerset(), onset, d.stats);
    return d;
}

// The best class selects a set of slots: 0 is nobody, 1 is slot 0, 2 is slot 1, 4 is slots 0 and
// 1. Ties go to the lowest class. Class 8 lies past the eight entries of the default table and
// still switches on all three slots.
TEST(PowersetDecoding, FramesDecodeToTheSlotsOfTheirBestClass) {
    struct Case {
        const char* name;
        std::vector<float> row;
        SlotWeights weights;
        bool winning;
        // Judged by the probability of class 0, not by the best class, so the two flags can
        // differ: seven equal scores pick class 0, yet its probability is 1/7 and the frame counts
        // as speech.
        bool maskSpeech;
    } cases[] = {
        {"best at classes 2 and 4: lowest wins", {0, 1, 5, 2, 5, 0, 0}, {0, 1, 0}, true, true},
        {"seven equal values", {3, 3, 3, 3, 3, 3, 3}, {0, 0, 0}, false, true},
        {"best class 4", {0, 0, 0, 0, 9, 0, 0}, {1, 1, 0}, true, true},
        {"best class 0", {9, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, false, false},
        {"nine classes, best 8: all three slots", {0, 0, 0, 0, 0, 0, 0, 0, 9}, {1, 1, 1}, true, true},
        {"ruled-out classes at -inf", {-INFINITY, 2, -INFINITY, -INFINITY, -INFINITY, -INFINITY, -INFINITY},
         {1, 0, 0}, true, true},
    };
    for (const auto& c : cases) {
        const auto d = decodeRows({c.row});
        EXPECT_EQ(d.chunk.speakerWeights[0], c.weights) << c.name;
        EXPECT_EQ(d.stats.winningCount, c.winning ? 1 : 0) << c.name;
        EXPECT_EQ(d.stats.maskSpeechFrames, c.maskSpeech ? 1 : 0) << c.name;
    }
}

TEST(PowersetDecoding, StatisticsFollowTheDecodedFrames) {
    // Frame 0: uniform over 7 classes; frame 1: class 1 dominant; frame 2: empty class at exactly 0.5.
    const float half = std::log(6.0f);  // p0 = e^l / (e^l + 6) = 0.5
    const auto d = decodeRows({{1, 1, 1, 1, 1, 1, 1}, {0, 20, 0, 0, 0, 0, 0}, {half, 0, 0, 0, 0, 0, 0}});
    const auto& s = d.stats;
    // Frames 0 and 2 both tie or win at class 0, frame 1 at class 1. There are eight counters even
    // though the model has seven classes.
    EXPECT_EQ(s.classCounts, (std::vector<int>{2, 1, 0, 0, 0, 0, 0, 0}));
    // Frame 0 adds 1/7, frame 2 adds 0.5, and frame 1 about e^-20, which vanishes within the
    // tolerance.
    EXPECT_NEAR(s.classProbabilitySums[0], 1.0f / 7 + 0.5f, 1e-5);
    EXPECT_NEAR(s.classProbabilitySums[7], 0.0f, 0.0f);  // beyond a 7-class model
    EXPECT_EQ(s.maskSpeechFrames, 3);                     // pEmpty exactly 0.5 counts as speech
    EXPECT_EQ(s.winningCount, 1);
    EXPECT_NEAR(s.winningMax, 1.0f, 1e-6);
    EXPECT_NEAR(s.winningMin, 1.0f, 1e-6);
    // The bins are cumulative: the one winning probability is practically 1, so it passes all nine
    // thresholds.
    EXPECT_EQ(s.winningHistogram, (std::array<int, 9>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // Summed over frames with a non-empty best class. Frame 1 alone gives about 2e-9; including
    // frame 0 would already add 1/7.
    EXPECT_LT(s.emptyProbabilitySum, 1e-8);
}

// Log-probabilities against SciPy's logsumexp, with scores offset far from zero.
TEST(PowersetDecoding, LogProbabilitiesMatchSciPyLogSumExp) {
    // A fixed seed keeps the rows the same from run to run with a given standard library.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    // Exponentiating the larger offsets directly would overflow a float, and -1000 would underflow
    // to zero, so these rows pass only if the maximum is removed before exp.
    const float offsets[] = {0.0f, -80.0f, 95.0f, 1000.0f, -1000.0f, 3e4f};
    std::vector<std::vector<float>> rows;
    for (float offset : offsets)
        for (int f = 0; f < 8; ++f) {
            std::vector<float> row(7);
            for (auto& v : row) v = offset + noise(rng);
            rows.push_back(row);
        }
    const auto d = decodeRows(rows);

    const char* script = R"(
import json, sys
import numpy as np
from scipy.special import logsumexp
rows = np.array(json.load(open(sys.argv[1])), dtype=np.float64)
print(json.dumps((rows - logsumexp(rows, axis=1, keepdims=True)).tolist()))
)";
    const auto expected = diarization_tests::runPythonOracle(script, rows);
    // Stop here when the oracle gave no result, since the loop below indexes into it.
    ASSERT_FALSE(expected.is_null());
    for (std::size_t f = 0; f < rows.size(); ++f) {
        float probabilitySum = 0;
        float magnitude = 0;
        for (std::size_t c = 0; c < 7; ++c) {
            magnitude = std::max(magnitude, std::fabs(rows[f][c]));
            const float got = d.chunk.logProbs[f][c];
            ASSERT_TRUE(std::isfinite(got)) << "frame " << f;
            // Single precision: the error grows with the magnitude of the raw scores.
            const double tolerance = 1e-4 + 2e-7 * std::fabs(rows[f][c]);
            EXPECT_NEAR(got, expected[f][c].get<double>(), tolerance) << "frame " << f << " class " << c;
            probabilitySum += std::exp(got);
        }
        // The allowance widens with the scores for the same reason: near 3e4 neighbouring floats
        // are about 0.002 apart, so each log-probability can be off by that order and the sum of
        // exponentials follows.
        EXPECT_NEAR(probabilitySum, 1.0f, 1e-5 + 1e-6 * magnitude) << "frame " << f;
    }
}

// Zero frames is a valid chunk, but two frames of zero classes is an error. A single -inf is
// accepted as a ruled-out class, as an earlier test shows, while a row made up entirely of -inf is
// refused because nothing is left to normalise. The reported position comes from the flat index:
// score 4 with 3 classes is frame 1, class 1.
TEST(PowersetDecoding, EmptyChunksGiveEmptyTablesAndBadScoresAreRefused) {
    SegmentationDecodeStats stats;
    const auto empty = decodePowersetChunk({}, 0, 7, defaultPowerset(), 0.5f, stats);
    EXPECT_TRUE(empty.logProbs.empty());
    EXPECT_TRUE(empty.speakerWeights.empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> scores;
        int frames;
        int classes;
        const char* message;
    } cases[] = {
        {"NaN score", {0, nan, 0}, 1, 3, "Processing failed: Segmentation model returned a non-finite score at frame 0, class 1"},
        {"+inf score", {0, 0, 0, 0, INFINITY, 0}, 2, 3,
         "Processing failed: Segmentation model returned a non-finite score at frame 1, class 1"},
        {"row of -inf", {-INFINITY, -INFINITY}, 1, 2, "Processing failed: Segmentation model returned no finite score at frame 0"},
        {"no classes", {}, 2, 0, "Processing failed: Segmentation model returned no classes"},
        {"short buffer", {0, 0, 0}, 2, 3, "Processing failed: Segmentation output holds 3 scores, expected 2 frames of 3 classes"},
    };
    for (const auto& c : cases) {
        try {
            decodePowersetChunk(c.scores, c.frames, c.classes, defaultPowerset(), 0.5f, stats);
            // Reached only when the decoder did not throw; without it a missing error would pass
            // silently.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const OfflineDiarizationError& e) {
            EXPECT_EQ(e.errorCase(), OfflineDiarizationError::Case::processingFailed) << c.name;
            EXPECT_EQ(e.errorDescription(), c.message) << c.name;
        }
    }
}

// GoogleTest builds a new fixture for each test, so captured entries do not carry over from one to
// the next.
class PowersetLogTest : public ::testing::Test {
protected:
    platform::log::ScopedCapture capture;
    AppLogger logger{"OfflineSegmentation"};
};

TEST_F(PowersetLogTest, ClassCountMismatchIsAnErrorLine) {
    // Fewer classes than the eight table entries, or exactly as many, log nothing; the error line
    // appears from nine classes on.
    logPowersetClassCountCheck(logger, 7, defaultPowerset());
    logPowersetClassCountCheck(logger, 8, defaultPowerset());
    EXPECT_TRUE(capture.entries().empty());
    testing::internal::CaptureStderr();
    logPowersetClassCountCheck(logger, 9, defaultPowerset());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "Segmentation model returned 9 classes but only 8 powerset entries available");
    EXPECT_EQ(capture.entries()[0].type, platform::log::Type::error);
    EXPECT_EQ(capture.entries()[0].category, "OfflineSegmentation");
}

TEST_F(PowersetLogTest, FirstChunkCountsAndSummaryLines) {
    // Counts the frames in which each slot is on: slot 0 in all three, slot 1 in the second, slot
    // 2 in none.
    logFirstChunkSpeakerCounts(logger, {{1, 0, 0}, {1, 1, 0}, {1, 0, 0}}, 0.5f);
    // The uniform frame has class 0 as its best but only 1/7 empty probability, so the histogram
    // counts one speech frame of two while the mask counts both. The average non-speech value is
    // (1/7 + 0) / 2 = 0.071, and 2 * 0.016 s prints as 0.0 s.
    const auto d = decodeRows({{1, 1, 1, 1, 1, 1, 1}, {0, 20, 0, 0, 0, 0, 0}});
    logSegmentationSummary(logger, d.stats, 1, 2, 0.016);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                              "Chunk 0 speaker frame counts: [3, 1, 0]",
                              "Segmentation histogram: speechFrames=1 totalFrames=2 speechRatio=0.500 avgNonSpeechProb=0.071",
                              "Segmentation mask speech frames = 2 / 2 (ratio=1.000, speechSeconds≈0.0s)",
                              "Winning speaker probability stats: count=1, avg=1.000, min=1.000, max=1.000",
                              "Winning probability distribution ≥0.500:1, ≥0.700:1, ≥0.800:1, ≥0.900:1, ≥0.950:1, "
                              "≥0.980:1, ≥0.990:1, ≥0.995:1, ≥0.999:1",
                              "Empty-class probability on speech frames: avg=0.000",
                          }));
}

TEST_F(PowersetLogTest, SilentRunWritesNoWinningLines) {
    // With a lead of 30 the empty class has a probability of practically 1, so no frame counts as
    // speech by either measure and the averages over winning frames, which would divide by zero,
    // are left out.
    const auto d = decodeRows({{30, 0, 0, 0, 0, 0, 0}, {30, 0, 0, 0, 0, 0, 0}});
    logSegmentationSummary(logger, d.stats, 1, 2, 0.5);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                              "Segmentation histogram: speechFrames=0 totalFrames=2 speechRatio=0.000 avgNonSpeechProb=1.000",
                              "Segmentation mask speech frames = 0 / 2 (ratio=0.000, speechSeconds≈0.0s)",
                          }));
    capture.sink().clear();
    // With zero frames in total even the two ratio lines are skipped.
    logSegmentationSummary(logger, SegmentationDecodeStats(), 0, 0, 0.5);
    EXPECT_TRUE(capture.entries().empty());
}

}  // namespace
