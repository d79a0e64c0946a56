#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxAlignmentAnalyzer.h"

using namespace vocalith;

namespace {

constexpr int start = 2;
constexpr int eos = 6562;
using Rows = std::vector<std::vector<float>>;

// A row over the conditioning (2 values) and a text of `s` tokens, with `weight` at text position `peak`.
std::vector<float> row(int s, int peak, float weight = 1.0f) {
    std::vector<float> r(static_cast<std::size_t>(start + s), 0.0f);
    r[static_cast<std::size_t>(start + peak)] = weight;
    return r;
}

std::vector<float> logits() { return std::vector<float>(8194, 0.5f); }

bool forcedStop(const std::vector<float>& l) {
    return l[eos] == 32768.0f && std::count(l.begin(), l.end(), -32768.0f) == static_cast<long>(l.size() - 1);
}

// Steps through peaks one by one with distinct tokens; returns the last logits.
std::vector<float> walk(ChatterboxAlignmentAnalyzer& a, int s, const std::vector<int>& peaks) {
    std::vector<float> l;
    int token = 100;
    for (int p : peaks) {
        l = logits();
        a.step(l, {row(s, p)}, token++);
    }
    return l;
}

TEST(ChatterboxAlignmentAnalyzer, FirstStepKeepsPositionZeroAndSuppressesStop) {
    ChatterboxAlignmentAnalyzer a(start, start + 10);
    auto l = logits();
    std::vector<float> full(static_cast<std::size_t>(start + 10), 1.0f);
    full[start + 9] = 2.0f;
    a.step(l, {full, full}, 6561);
    ASSERT_EQ(a.alignment.size(), 2u);
    for (const auto& r : a.alignment) EXPECT_EQ(r, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a.textPosition, 0);
    EXPECT_EQ(l[eos], -32768.0f);
    EXPECT_EQ(a.generatedTokens, std::vector<int>{6561});
    EXPECT_EQ(a.currFramePos, 1);
}

TEST(ChatterboxAlignmentAnalyzer, ShortTextsAreNotProtected) {
    ChatterboxAlignmentAnalyzer a(start, start + 5);
    auto l = logits();
    a.step(l, {row(5, 0)}, 6561);
    EXPECT_EQ(l, logits());
}

TEST(ChatterboxAlignmentAnalyzer, JumpsBeyondTheWindowAreIgnored) {
    struct Case {
        std::vector<int> peaks;
        int position;
    };
    // 12 steps at position 0 open the mask up to position 12.
    const std::vector<Case> cases{
        {{7}, 0}, {{6}, 6}, {{6, 12}, 12}, {{6, 13}, 6}, {{6, 2}, 6}, {{6, 3}, 3}, {{6, 12, 8}, 12}, {{6, 12, 9}, 9},
    };
    for (const Case& c : cases) {
        ChatterboxAlignmentAnalyzer a(start, start + 20);
        walk(a, 20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        walk(a, 20, c.peaks);
        EXPECT_EQ(a.textPosition, c.position);
    }
}

TEST(ChatterboxAlignmentAnalyzer, TokenRepetitionForcesTheStopOneStepLate) {
    ChatterboxAlignmentAnalyzer a(start, start + 10);
    auto l = logits();
    a.step(l, {row(10, 0), row(10, 0)}, 6561);
    l = logits();
    a.step(l, {row(10, 0)}, 42);  // first 42 sampled
    EXPECT_FALSE(forcedStop(l));
    l = logits();
    a.step(l, {row(10, 0)}, 42);  // the second 42 is reported a step later
    EXPECT_TRUE(forcedStop(l));
    // Two equal tokens with fewer than three remembered do not count.
    ChatterboxAlignmentAnalyzer b(start, start + 10);
    l = logits();
    b.step(l, {row(10, 0)}, 7);
    l = logits();
    b.step(l, {row(10, 0)}, 7);
    EXPECT_FALSE(forcedStop(l));
    // The window keeps the last 8.
    walk(b, 10, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(b.generatedTokens.size(), 8u);
    EXPECT_EQ(b.generatedTokens.front(), 100);
}

TEST(ChatterboxAlignmentAnalyzer, CompletionThenLongTail) {
    // S = 6: complete at position 3; the walk moves by at most 6 per step.
    ChatterboxAlignmentAnalyzer a(start, start + 6);
    auto l = walk(a, 6, {0, 1, 2});
    EXPECT_FALSE(a.complete);
    EXPECT_EQ(l[eos], -32768.0f);
    l = logits();
    a.step(l, {row(6, 3, 9.0f)}, 200);  // heavy tail weight at the completing step: no rows counted yet
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.completedAt, std::optional<int>(4));
    EXPECT_FALSE(forcedStop(l));
    EXPECT_EQ(l[eos], 0.5f);  // cur = 3 = S - 3: no suppression
    // From the next row on, the last three positions add up; 5.0 is enough.
    l = logits();
    a.step(l, {row(6, 4, 4.0f)}, 201);
    EXPECT_FALSE(forcedStop(l));
    l = logits();
    a.step(l, {row(6, 4, 1.0f)}, 202);
    EXPECT_TRUE(forcedStop(l));
}

TEST(ChatterboxAlignmentAnalyzer, AttentionBackInTheTextForcesTheStop) {
    // S = 8: the first 3 positions are checked for repetition once complete.
    ChatterboxAlignmentAnalyzer a(start, start + 8);
    walk(a, 8, {0, 1, 2, 3, 4, 5});
    EXPECT_TRUE(a.complete);
    const int completedAt = *a.completedAt;
    auto l = logits();
    a.step(l, {row(8, 5, 0.5f)}, 300);
    EXPECT_FALSE(forcedStop(l));
    // Peaks of 3.0 at position 2, outside the tail: their maxima add up to 6 > 5.
    for (int k = 0; k < 2; ++k) {
        std::vector<float> r = row(8, 2, 3.0f);
        l = logits();
        a.step(l, {r}, 301 + k);
        EXPECT_EQ(forcedStop(l), k == 1);
    }
    EXPECT_EQ(*a.completedAt, completedAt);
}

TEST(ChatterboxAlignmentAnalyzer, RefusesCallsOutsideItsPreconditions) {
    ChatterboxAlignmentAnalyzer a(start, start + 6);
    auto l = logits();
    EXPECT_THROW(a.step(l, {}, 1), std::invalid_argument);
    EXPECT_THROW(a.step(l, {std::vector<float>(1)}, 1), std::invalid_argument);
    std::vector<float> few(100);
    EXPECT_THROW(a.step(few, {row(6, 0)}, 1), std::invalid_argument);
    EXPECT_EQ(a, ChatterboxAlignmentAnalyzer(start, start + 6));  // nothing changed
    EXPECT_THROW(ChatterboxAlignmentAnalyzer(5, 4), std::invalid_argument);
    // A row shorter than the text is padded with zeros.
    a.step(l, {std::vector<float>{9, 9, 1}}, 1);
    EXPECT_EQ(a.alignment.back(), (std::vector<float>{1, 0, 0, 0, 0, 0}));
}

}  // namespace
