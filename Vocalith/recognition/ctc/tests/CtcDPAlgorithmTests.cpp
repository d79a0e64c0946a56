#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/ctc/CtcDPAlgorithm.h"

using namespace vocalith;
using Detection = CtcDPAlgorithm::Detection;

namespace {

// Frames given as probabilities, stored as their logarithms.
CtcLogProbs logOf(const std::vector<std::vector<float>>& probabilities) {
    CtcLogProbs out;
    for (const auto& row : probabilities) {
        std::vector<float> logs;
        for (const float p : row) logs.push_back(std::log(p));
        out.push_back(logs);
    }
    return out;
}

// Vocabulary a, b, blank (ids 0, 1, 2): the seven frames of the worked example.
CtcLogProbs sevenFrames() {
    return logOf({{0.05f, 0.05f, 0.9f}, {0.8f, 0.1f, 0.1f}, {0.7f, 0.1f, 0.2f}, {0.1f, 0.1f, 0.8f},
                  {0.1f, 0.8f, 0.1f}, {0.05f, 0.05f, 0.9f}, {0.05f, 0.05f, 0.9f}});
}

}  // namespace

TEST(CtcDPAlgorithm, SevenFrameExample) {
    const auto frames = sevenFrames();
    const std::vector<int> ab{0, 1};
    const auto detections = CtcDPAlgorithm::alignExpandedKeyword(frames, ab, true, 2, -15.0f);
    ASSERT_EQ(detections.size(), 1u);
    EXPECT_EQ(detections[0].startFrame, 2);  // entering is free: the keyword starts at its last good frame
    EXPECT_EQ(detections[0].endFrame, 5);
    const float expected = (std::log(0.7f) + std::log(0.8f) + std::log(0.8f)) / 2;
    EXPECT_NEAR(detections[0].score, expected, 1e-6);
    EXPECT_NEAR(detections[0].score, -0.4015f, 1e-4);

    const auto tables = CtcDPAlgorithm::alignKeyword(frames, ab, 2);
    EXPECT_EQ(tables.rows, 8);
    EXPECT_EQ(tables.columns, 3);
    EXPECT_EQ(tables.scoreAt(5, 2), detections[0].score * 2);  // taken at row 5
    EXPECT_EQ(tables.startAt(5, 2), 2);
    EXPECT_EQ(tables.endAt(5, 2), 5);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(tables.scoreAt(t, 0), 0.0f);
    EXPECT_EQ(tables.scoreAt(0, 1), CtcDPAlgorithm::low);
    // Row 7 ends on blanks: the blank after b is taken, keeping the token's end.
    EXPECT_EQ(tables.endAt(7, 2), 5);
}

TEST(CtcDPAlgorithm, EdgeCases) {
    const auto frames = sevenFrames();
    const auto empty = CtcDPAlgorithm::alignKeyword(frames, {}, 2);
    EXPECT_EQ(empty.columns, 1);
    EXPECT_EQ(empty.score, std::vector<float>(8, 0.0f));
    EXPECT_TRUE(CtcDPAlgorithm::alignExpandedKeyword(frames, {}, true, 2, -15.0f).empty());

    const std::vector<int> long8(8, 0);  // more tokens than frames
    EXPECT_TRUE(CtcDPAlgorithm::alignExpandedKeyword(frames, long8, true, 2, -1e30f).empty());

    // A token id beyond the row drives the keyword to LOW at every row.
    const std::vector<int> outside{0, 7};
    const auto unreachable = CtcDPAlgorithm::alignKeyword(frames, outside, 2);
    for (int t = 0; t < 8; ++t) EXPECT_LE(unreachable.scoreAt(t, 2), CtcDPAlgorithm::low / 2);
    EXPECT_TRUE(CtcDPAlgorithm::alignExpandedKeyword(frames, outside, true, 2, -1e30f).empty());

    // Wildcards only: they match any frame for free, the blank between them costs its frame, and
    // the divisor is 1.
    const std::vector<int> wildcards{-1, -1};
    const auto w = CtcDPAlgorithm::alignExpandedKeyword(frames, wildcards, false, 2, -15.0f);
    ASSERT_FALSE(w.empty());
    EXPECT_FLOAT_EQ(w.front().score, std::log(0.9f));
    EXPECT_EQ(CtcDPAlgorithm::scoreDivisor(wildcards), 1.0f);
    EXPECT_EQ(CtcDPAlgorithm::scoreDivisor(std::vector<int>{3, -1, 4}), 2.0f);
}

TEST(CtcDPAlgorithm, RepeatedTokensNeedABlankBetween) {
    // Two frames of a: (a, a) cannot fit without a blank between, three frames a, blank, a can.
    const auto aa = logOf({{0.9f, 0.05f, 0.05f}, {0.9f, 0.05f, 0.05f}});
    const std::vector<int> twice{0, 0};
    EXPECT_LE(CtcDPAlgorithm::alignKeyword(aa, twice, 2).scoreAt(2, 2), CtcDPAlgorithm::low / 2);
    const auto aba = logOf({{0.9f, 0.05f, 0.05f}, {0.05f, 0.05f, 0.9f}, {0.9f, 0.05f, 0.05f}});
    EXPECT_NEAR(CtcDPAlgorithm::alignKeyword(aba, twice, 2).scoreAt(3, 2), 3 * std::log(0.9f), 1e-5);
    // Two wildcards in a row also pass through the blank between them.
    const std::vector<int> wild{-1, -1};
    EXPECT_NEAR(CtcDPAlgorithm::alignKeyword(aba, wild, 2).scoreAt(3, 2), std::log(0.9f), 1e-5);
    // A token next to a wildcard may skip the blank.
    const std::vector<int> mixed{0, -1};
    EXPECT_NEAR(CtcDPAlgorithm::alignKeyword(aa, mixed, 2).scoreAt(2, 2), std::log(0.9f), 1e-5);
}

TEST(CtcDPAlgorithm, DetectionsAtLocalMaximaMergedWhenTheyOverlap) {
    // a at frames 1 and 5, blanks elsewhere: two separate detections of the keyword (a).
    const float p = 0.9f, q = 0.05f;
    const auto frames = logOf({{q, q, p}, {p, q, q}, {q, q, p}, {q, q, p}, {q, q, p}, {p, q, q}, {q, q, p}});
    const std::vector<int> a{0};
    const auto apart = CtcDPAlgorithm::alignExpandedKeyword(frames, a, true, 2, -15.0f);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].startFrame, 1);
    EXPECT_EQ(apart[0].endFrame, 2);
    EXPECT_EQ(apart[1].startFrame, 5);
    EXPECT_EQ(apart[1].endFrame, 6);

    // Equal scores on a plateau give its last row only.
    const auto plateau = logOf({{1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}});
    const auto flat = CtcDPAlgorithm::alignExpandedKeyword(plateau, a, false, 2, -15.0f);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].endFrame, 3);

    // No local maximum (rising to the last row): the best row, if it reaches the minimum.
    const auto rising = logOf({{0.2f, q, p}, {0.5f, q, q}, {0.9f, q, q}});
    const auto best = CtcDPAlgorithm::alignExpandedKeyword(rising, a, false, 2, -15.0f);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].endFrame, 3);
    EXPECT_TRUE(CtcDPAlgorithm::alignExpandedKeyword(rising, a, false, 2, 0.5f).empty());
}

TEST(CtcDPAlgorithm, MergingKeepsTheBetterStartAndTheLaterEnd) {
    // "a b a b" with a weaker second a: detections (0, 2) and (2, 4) touch at frame 2.
    const auto frames = logOf({{0.9f, 0.05f, 0.05f}, {0.05f, 0.9f, 0.05f}, {0.6f, 0.2f, 0.2f}, {0.05f, 0.9f, 0.05f}});
    const std::vector<int> ab{0, 1};
    const float first = (std::log(0.9f) + std::log(0.9f)) / 2, second = (std::log(0.6f) + std::log(0.9f)) / 2;
    const auto apart = CtcDPAlgorithm::alignExpandedKeyword(frames, ab, false, 2, -15.0f);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].startFrame, 0);
    EXPECT_EQ(apart[0].endFrame, 2);
    EXPECT_NEAR(apart[0].score, first, 1e-6);
    EXPECT_EQ(apart[1].startFrame, 2);
    EXPECT_EQ(apart[1].endFrame, 4);
    EXPECT_NEAR(apart[1].score, second, 1e-6);

    const auto merged = CtcDPAlgorithm::alignExpandedKeyword(frames, ab, true, 2, -15.0f);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], (Detection{apart[0].score, 0, 4}));
}
