/*
 * Checks how the tokens of a new audio window are joined to the transcript so far when both cover
 * the same stretch of sound. The outcome is a pair: how many tokens to take off the transcript's
 * end and how many to drop from the window's front. A pair of zeros also stands for a refused
 * input. The later tests cover the word-text helpers and two searches for repeated token runs,
 * which work on ids and frames without texts.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/WindowSeamReconciliation.h"

using namespace vocalith;

namespace {

const std::string m = "\u2581";

// Named fields let a test break one input at a time. Their order is that of the braced list in
// run(), which leaves the trailing start index of the texts at its default.
struct Seam {
    std::vector<std::int64_t> P, PT;
    std::int64_t b;
    std::vector<std::int64_t> C, CF;
    std::vector<std::string> CT, PX, ST;
    std::vector<std::int64_t> SF;

    WindowSeamResult run() const { return reconcileWindowSeam({P, PT, b, C, CF, CT, PX, ST, SF}); }
};

}  // namespace

TEST(WindowSeamTest, GuardsGiveNothing) {
    const Seam ok{{1, 2}, {990, 1000}, 1, {3}, {1001}, {m + "x"}, {m + "so", m + "the"}, {}, {}};
    // Each case starts again from the valid seam, so exactly one rule is broken: b at 0, b at the
    // number of entries in P, one text too few in PX, or no texts in CT.
    auto bad = ok;
    bad.b = 0;
    EXPECT_EQ(bad.run(), WindowSeamResult{});
    bad = ok;
    bad.b = 2;
    EXPECT_EQ(bad.run(), WindowSeamResult{});
    bad = ok;
    bad.PX.pop_back();
    EXPECT_EQ(bad.run(), WindowSeamResult{});
    bad = ok;
    bad.CT.clear();
    EXPECT_EQ(bad.run(), WindowSeamResult{});
}

TEST(WindowSeamTest, ALongerWordReplacesTheTranscriptsTail) {
    // "so the" + window "there is": the window's "there" replaces the transcript's "the".
    const Seam s{{1, 2}, {990, 1000}, 1, {10, 11, 12}, {1000, 1002, 1010}, {m + "the", "re", m + "is"},
                 {m + "so", m + "the"}, {}, {}};
    // The ids differ, 2 against 10, so the match cannot rest on them. Both words start at frame
    // 1000, and "there" extends "the".
    EXPECT_EQ(s.run(), (WindowSeamResult{1, 0}));
}

TEST(WindowSeamTest, TheWindowsCopyOfTheLastWordIsDropped) {
    const Seam s{{1, 2}, {990, 1000}, 1, {2, 13}, {1001, 1010}, {m + "the", m + "cat"}, {m + "so", m + "the"}, {}, {}};
    // The two copies are one frame apart, 1000 and 1001, and still count as the same word. One
    // window token goes and "cat" remains.
    EXPECT_EQ(s.run(), (WindowSeamResult{0, 1}));
}

TEST(WindowSeamTest, LeadingContinuationPiecesAreDropped) {
    // The window starts inside a word whose pieces the transcript already holds at the same frames.
    const Seam s{{1, 2, 3}, {980, 990, 992}, 1, {3, 14}, {992, 1010}, {"ing", m + "now"}, {m + "so", m + "go", "ing"}, {}, {}};
    EXPECT_EQ(s.run(), (WindowSeamResult{0, 1}));
}

TEST(WindowSeamTest, OnlyTheTranscriptsTailNeedsTexts) {
    // Forty earlier words, then "so the": the window repeats "so", which sits before the boundary.
    Seam s{{}, {}, 0, {20, 21, 22}, {985, 1001, 1010}, {m + "so", m + "the", m + "cat"}, {}, {}, {}};
    for (std::int64_t i = 0; i < 40; ++i) {
        s.P.push_back(100 + i);
        s.PT.push_back(10 * i);
        s.PX.push_back(m + "w" + std::to_string(i));
    }
    s.P.insert(s.P.end(), {20, 21});
    s.PT.insert(s.PT.end(), {980, 1000});
    s.PX.insert(s.PX.end(), {m + "so", m + "the"});
    // Index 41 is "the", the last of 42 entries, while "so" sits at 40. The window's copies are at
    // 985 and 1001 against 980 and 1000, so two tokens are dropped.
    s.b = 41;
    const WindowSeamResult expected{0, 2};
    ASSERT_EQ(s.run(), expected);

    // The texts can be cut to the part from index 40 on, provided that index is passed along so
    // positions still line up.
    const std::size_t from = seamPreviousTextsFrom(s.PT, s.b, s.CF);
    EXPECT_EQ(from, 40u);
    const std::vector<std::string> tail(s.PX.begin() + 40, s.PX.end());
    EXPECT_EQ(reconcileWindowSeam({s.P, s.PT, s.b, s.C, s.CF, s.CT, tail, s.ST, s.SF, from}), expected);
    // Without the repeated word's text the seam cannot be found: refused, not guessed.
    const std::vector<std::string> shorter(s.PX.begin() + 41, s.PX.end());
    EXPECT_EQ(reconcileWindowSeam({s.P, s.PT, s.b, s.C, s.CF, s.CT, shorter, s.ST, s.SF, 41}), WindowSeamResult{});
}

// A marker before punctuation does not open a word, so the word at 0 runs over "don", "'" and "t"
// to the exclusive end 3. Normalizing lowers case, straightens the curly apostrophe and removes
// the trailing comma.
TEST(WindowSeamTest, WordTextHelpers) {
    using namespace WindowSeamText;
    EXPECT_TRUE(isPunctuationPiece(m + ","));
    EXPECT_FALSE(isPunctuationPiece(m));
    const std::vector<std::string> texts{m + "don", "'", "t", m + ".", m + "go"};
    EXPECT_TRUE(isWordStart(texts, 0));
    EXPECT_EQ(wordEnd(texts, 0), 3u);
    EXPECT_FALSE(isWordStart(texts, 3));
    EXPECT_EQ(normalizedWord(std::vector<std::string>{m + "Don", "\u2019", "t,"}), "don't");
}

TEST(SeamSearchTest, SuffixPrefixOverlapAndDuplicateSequence) {
    const std::vector<SeamToken> previous{{1, 10}, {2, 12}, {3, 14}, {4, 16}};
    // The last three tokens match the first three by id, each one frame apart and within the
    // tolerance of 10.
    EXPECT_EQ(findSuffixPrefixOverlap(previous, std::vector<SeamToken>{{2, 13}, {3, 15}, {4, 17}, {9, 20}}, 10), 3);
    EXPECT_EQ(findSuffixPrefixOverlap(previous, std::vector<SeamToken>{{4, 17}, {9, 20}}, 10), 0);  // one token is not enough
    EXPECT_EQ(findSuffixPrefixOverlap(previous, std::vector<SeamToken>{{3, 40}, {4, 42}}, 10), 0);  // too far apart
    EXPECT_EQ(findSuffixPrefixOverlap(previous, std::vector<SeamToken>{{3, -1}, {4, -1}}, 10), 2);  // no frames: ids alone

    // Here the repeated run 2, 3 may lie inside both lists, not just at the seam.
    const auto dup = findDuplicateSequence(previous, std::vector<SeamToken>{{7, 1}, {2, 12}, {3, 14}, {8, 30}}, 20, 10);
    ASSERT_TRUE(dup.has_value());
    EXPECT_EQ(dup->currentStart, 1);
    EXPECT_EQ(dup->length, 2);
    // The run is still present, but lowering the third argument from 20 to 1 is enough to lose it.
    EXPECT_FALSE(findDuplicateSequence(previous, std::vector<SeamToken>{{7, 1}, {2, 12}, {3, 14}}, 1, 10).has_value());
}
