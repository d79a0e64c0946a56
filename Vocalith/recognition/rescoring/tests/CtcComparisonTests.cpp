/*
 * Checks how a vocabulary term and the heard words are scored against the same stretch of CTC
 * frames, and which of the two is kept. A synthetic matrix makes chosen tokens dominate chosen
 * frames, a hand-built candidate gives the span's times, and the outcome of compareCtcScores is
 * held against direct calls to the spotter over an explicit frame window. Debug lines are captured
 * and compared as text, so their wording and number format are pinned too. The later tests cover
 * rules that need no frames: leading capitals, short words, stopword messages and evidence
 * reasons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RescoringFixture.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace vocalith::testing;

namespace {

// Seconds per CTC frame. A time divided by this is a frame position: 1.0 s falls at 12.5 and 1.5 s
// at 18.75.
constexpr double frame = 0.08;

// The span length is counted from the spaces, so "kes troll" gives 2 and gets the multi-word
// wording in logs and reasons. spanIndices stays {0} whatever the length, because the comparison
// takes its window from the two times.
VocabularyRescorer::CTCMatchCandidate candidate(std::string heard, std::string termText, std::vector<int> tokens,
                                                double start = 1.0, double end = 1.5) {
    VocabularyRescorer::CTCMatchCandidate c;
    c.origin = VocabularyRescorer::CandidateOrigin::termCentricSingleWord;
    // Must come before the move below, which leaves heard in an unspecified state.
    c.spanLength = static_cast<int>(std::count(heard.begin(), heard.end(), ' ')) + 1;
    c.originalPhrase = std::move(heard);
    c.vocabTerm = std::move(termText);
    c.vocabTokens = std::move(tokens);
    c.similarity = 0.7f;
    c.spanIndices = {0};
    c.spanStartTime = start;
    c.spanEndTime = end;
    return c;
}

// Formats a score the way the reasons and debug lines do, so expected texts can be built from the
// computed scores instead of fixed numbers. An infinite score prints as "-inf", as in the reason
// for a span beyond the frames.
std::string f2(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
    return buffer;
}

}  // namespace

TEST(CompareCtcScores, ScoresOverTheSpanWithItsMargin) {
    RescorerFixture f;
    const auto r = f.rescorer();
    // 1.00-1.50 s at 0.08 s with 0.1 s of margin: frames 11 to 19, end exclusive.
    const auto m = matrix(30, {{11, 10}, {19, 13}});
    const auto result = r.compareCtcScores(candidate("kes troll", "kestrel", {10, 13}), m, frame, 3.0f, 0.1);
    const std::vector<int> tokens{10, 13};
    // The score is optional and is dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(result.rawVocabularyCTCScore);
    // Exact equality is fair, since both sides run the same scoring on the same arguments. The
    // window matches whole frames rounded down: 12.5 to 12, 18.75 to 18 and the margin's 1.25 to 1
    // give 12 - 1 = 11 and 18 + 1 = 19. Adding the margin in seconds first would end at 1.6 / 0.08
    // = 20, which the next check rules out.
    EXPECT_EQ(*result.rawVocabularyCTCScore, r.spotter.constrainedCtcScore(m, tokens, 11, 19).score);
    // The matrix is built so that one frame more or less shows: token 13 dominates frame 19, just
    // outside the window, and token 10 dominates frame 11, its first frame.
    EXPECT_NE(*result.rawVocabularyCTCScore, r.spotter.constrainedCtcScore(m, tokens, 11, 20).score);
    EXPECT_NE(*result.rawVocabularyCTCScore, r.spotter.constrainedCtcScore(m, tokens, 12, 19).score);
    // Clipped to the frames there are.
    const auto shortMatrix = matrix(15, {{11, 10}, {14, 13}});
    const auto clipped = r.compareCtcScores(candidate("kes troll", "kestrel", {10, 13}), shortMatrix, frame, 3.0f, 0.1);
    EXPECT_EQ(*clipped.rawVocabularyCTCScore, r.spotter.constrainedCtcScore(shortMatrix, tokens, 11, 15).score);
    // A span beyond the frames: nothing can be placed, and the term never wins.
    const auto beyond = r.compareCtcScores(candidate("kes troll", "kestrel", {10, 13}, 5.0, 6.0), m, frame, 3.0f, 0.1);
    // The comparison still counts as performed, which sets this case apart from a missing
    // tokenizer. The raw scores are empty, although the reason prints both sides as -inf.
    EXPECT_TRUE(beyond.comparisonWasPerformed);
    EXPECT_FALSE(beyond.shouldReplace);
    EXPECT_EQ(beyond.rawVocabularyCTCScore, std::nullopt);
    EXPECT_EQ(beyond.rawOriginalCTCScore, std::nullopt);
    EXPECT_EQ(beyond.reason, "CTC-vs-CTC (multi-word): 'kestrel'=-inf <= 'kes troll'=-inf");
    // A frame duration of zero or a time that is not finite places nothing either.
    for (const auto& [fd, start] : std::vector<std::pair<double, double>>{{0.0, 1.0}, {-0.08, 1.0}, {frame, NAN},
                                                                          {frame, 1e300}}) {
        // 1e300 is finite, but its frame number does not fit an int, and converting such a double
        // is undefined behaviour. The range therefore has to be settled before any conversion.
        const auto bad = r.compareCtcScores(candidate("kes troll", "kestrel", {10, 13}, start, 1.5), m, fd, 3.0f, 0.1);
        EXPECT_FALSE(bad.shouldReplace);
        EXPECT_EQ(bad.rawVocabularyCTCScore, std::nullopt);
    }
}

TEST(CompareCtcScores, TheTermWinsWhereItsTokensDominate) {
    RescorerFixture f;
    auto r = f.rescorer();
    r.debugMode = true;
    const auto m = matrix(30, {{13, 10}, {14, 10}, {16, 13}, {17, 13}});
    // The capture must exist before the call whose lines it is to hold.
    platform::log::ScopedCapture capture;
    const auto result = r.compareCtcScores(candidate("Kes troll", "kestrel", {10, 13}), m, frame, 3.0f, 0.1);
    EXPECT_TRUE(result.shouldReplace);
    EXPECT_TRUE(result.comparisonWasPerformed);
    // The capital comes from the heard "Kes". The reason and the debug lines keep the term as it
    // is spelled in the vocabulary.
    EXPECT_EQ(result.replacement, "Kestrel");
    ASSERT_TRUE(result.rawVocabularyCTCScore && result.rawOriginalCTCScore && result.effectiveBoost);
    // A term of two tokens gets the base boost unchanged; the four-token case further down gets
    // more.
    EXPECT_EQ(*result.effectiveBoost, 3.0f);
    EXPECT_EQ(result.boostedVocabScore, *result.rawVocabularyCTCScore + 3.0f);
    EXPECT_EQ(result.originalScore, *result.rawOriginalCTCScore);
    EXPECT_EQ(result.reason, "CTC-vs-CTC (multi-word): 'kestrel'=" + f2(result.boostedVocabScore) +
                                 " > 'Kes troll'=" + f2(result.originalScore));
    // Compares the whole list, so an extra, missing or reordered line fails. The 0.70 and the span
    // of 2 come from the candidate helper.
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{
                  "  [MULTI] 'Kes troll' vs 'kestrel' (sim=0.70, span=2)", "    TDT span: [1.00-1.50s]",
                  "    CTC('Kes troll'): " + f2(result.originalScore),
                  "    CTC('kestrel' [boundary]): " + f2(*result.rawVocabularyCTCScore) +
                      " + cbw=adaptive=3.00 (base=3.0, tokens=2) = " + f2(result.boostedVocabScore),
                  "    -> REPLACE (vocab > original)"}));
    EXPECT_EQ(r.compareCtcScores(candidate("kes troll", "kestrel", {10, 13}), m, frame, 3.0f, 0.1).replacement,
              "kestrel");
    auto single = candidate("Kestral", "kestrel", {10, 13});
    // rfind with position 0 tests for a prefix. One heard word gives a reason without
    // "(multi-word)".
    EXPECT_EQ(r.compareCtcScores(single, m, frame, 3.0f, 0.1).reason.rfind("CTC-vs-CTC: 'kestrel'=", 0), 0u);
}

TEST(CompareCtcScores, EqualScoresKeepTheHeardWords) {
    RescorerFixture f;
    auto r = f.rescorer();
    r.debugMode = true;
    // With adaptive thresholds off the boost is logged as a plain "cbw=0.00", without the
    // "adaptive=" form and its token count.
    r.config.useAdaptiveThresholds = false;
    const auto m = matrix(30, {{13, 10}, {16, 17}});
    platform::log::ScopedCapture capture;
    // The same text on both sides and a boost of 0 make the scores equal. Replacement needs a
    // strictly greater score, so a tie keeps what was heard.
    const auto tie = r.compareCtcScores(candidate("kes troll", "kes troll", {10, 17}), m, frame, 0.0f, 0.1);
    EXPECT_FALSE(tie.shouldReplace);
    EXPECT_EQ(tie.boostedVocabScore, tie.originalScore);
    EXPECT_NE(tie.reason.find(" <= "), std::string::npos);
    EXPECT_EQ(capture.sink().matching("    -> KEEP (vocab <= original)").size(), 1u);
    EXPECT_EQ(capture.sink().matching(" + cbw=0.00 = ").size(), 1u);
}

TEST(CompareCtcScores, TheTermWithoutItsBoundaryMarkMayScoreBetter) {
    RescorerFixture f;
    auto r = f.rescorer();
    r.debugMode = true;
    // k e s trel (1, 2, 3, 13) dominate, not ▁kes trel (10, 13).
    const auto m = matrix(30, {{12, 1}, {13, 2}, {14, 3}, {16, 13}});
    platform::log::ScopedCapture capture;
    // The candidate carries just the sequence with the boundary mark. The comparison derives the
    // one without it by itself and keeps whichever scores better.
    const auto result = r.compareCtcScores(candidate("kestral", "kestrel", {10, 13}), m, frame, 3.0f, 0.1);
    const std::vector<int> second{1, 2, 3, 13};
    EXPECT_EQ(*result.rawVocabularyCTCScore, r.spotter.constrainedCtcScore(m, second, 11, 19).score);
    // The boost must follow the sequence that won: it is worked out for 4 tokens, not for the 2
    // the candidate came with.
    EXPECT_FLOAT_EQ(*result.effectiveBoost, r.config.adaptiveCbw(3.0f, 4));
    EXPECT_GT(*result.effectiveBoost, 3.0f);
    EXPECT_EQ(capture.sink().matching("[no-boundary]").size(), 1u);
    EXPECT_EQ(capture.sink().matching("tokens=4)").size(), 1u);
}

TEST(CompareCtcScores, WithoutTokenizerNothingIsCompared) {
    RescorerFixture f;
    auto r = f.rescorer({}, false);
    r.debugMode = true;
    const auto m = matrix(30, {{13, 10}, {16, 13}});
    platform::log::ScopedCapture capture;
    // The term can still be scored, since its tokens come with the candidate, but the heard words
    // cannot be turned into tokens. So the term's raw score is present and unboosted, the other
    // side is negative infinity, and the replacement does not take the capital of "Kes".
    const auto result = r.compareCtcScores(candidate("Kes troll", "kestrel", {10, 13}), m, frame, 3.0f, 0.1);
    EXPECT_FALSE(result.shouldReplace);
    EXPECT_FALSE(result.comparisonWasPerformed);
    EXPECT_EQ(result.originalScore, negativeInfinity);
    ASSERT_TRUE(result.rawVocabularyCTCScore);
    EXPECT_EQ(result.boostedVocabScore, *result.rawVocabularyCTCScore);
    EXPECT_EQ(result.rawOriginalCTCScore, std::nullopt);
    EXPECT_EQ(result.effectiveBoost, std::nullopt);
    EXPECT_EQ(result.replacement, "kestrel");
    EXPECT_EQ(result.reason, "No tokenizer available");
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"  [WARN] No tokenizer - skipping CTC comparison for 'Kes troll'"});
    // Quiet without debug mode.
    r.debugMode = false;
    // Drops the warning captured above, which would otherwise be counted against the quiet call.
    capture.sink().clear();
    r.compareCtcScores(candidate("Kes troll", "kestrel", {10, 13}), m, frame, 3.0f, 0.1);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(LeadingCapital, FollowsTheFirstHeardWord) {
    struct Case {
        std::string term, phrase, expected;
    };
    // Just the first letter of the first heard word counts, after leading spaces, and a capital is
    // added but not taken away. A digit has no capital, so "3com" stays. Upper-casing can lengthen
    // the text: a leading sharp s becomes "SS", while one inside the word is left alone.
    for (const auto& c : std::vector<Case>{{"kestrel", "Kes troll", "Kestrel"},
                                           {"kestrel", "kes Troll", "kestrel"},
                                           {"kestrel", "  Kes", "Kestrel"},
                                           {"3com", "Three", "3com"},
                                           {"McKay", "Mac", "McKay"},
                                           {"iPhone", "I phone", "IPhone"},
                                           {"\u00e9t\u00e9", "\u00c9t\u00e9", "\u00c9t\u00e9"},
                                           {"stra\u00dfe", "S", "Stra\u00dfe"},
                                           {"\u00dfx", "S", "SSx"},
                                           {"", "K", ""},
                                           {"kestrel", "", "kestrel"}})
        EXPECT_EQ(matchLeadingCapital(c.term, c.phrase), c.expected) << c.term << " / " << c.phrase;
}

TEST(SharedRules, LengthRatioRaisesShortWords) {
    RescorerFixture f;
    auto r = f.rescorer();
    r.debugMode = true;
    platform::log::ScopedCapture capture;
    // The arguments are similarity, threshold, heard word and term. 3 of 8 letters is a ratio of
    // 0.375, logged as 0.38, and raises the threshold from 0.6 to 0.8.
    EXPECT_FLOAT_EQ(r.lengthRatioAdjustedThreshold(0.7f, 0.6f, "abc", "abcdefgh"), 0.8f);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"    [LENGTH] 'abc' too short (ratio=0.38), raising threshold to 0.80"});
    // A similarity of 0.5 fails the old threshold of 0.6 anyway. The raised value is still
    // returned, but nothing is logged.
    EXPECT_FLOAT_EQ(r.lengthRatioAdjustedThreshold(0.5f, 0.6f, "abc", "abcdefgh"), 0.8f);
    EXPECT_EQ(capture.entries().size(), 1u);  // below the threshold already: no line
    // The rule can raise a threshold but not lower it: 0.9 is already above 0.8 and stays.
    EXPECT_FLOAT_EQ(r.lengthRatioAdjustedThreshold(0.95f, 0.9f, "abc", "abcdefgh"), 0.9f);
    // 5 of 16 letters is a lower ratio still (0.31), but a five-letter word is not treated as
    // short.
    EXPECT_FLOAT_EQ(r.lengthRatioAdjustedThreshold(0.7f, 0.6f, "abcde", "abcdefghijklmnop"), 0.6f);
    EXPECT_FLOAT_EQ(r.lengthRatioAdjustedThreshold(0.7f, 0.6f, "abc", "abcd"), 0.6f);  // ratio 0.75
}

TEST(SharedRules, StopwordSpanMessage) {
    EXPECT_EQ(stopwordSpanMessage({"of", "Kestrel"}, 0.85f),
              "    [STOPWORD] span 'of Kestrel' contains stopword, raising threshold to 0.85");
}

TEST(SharedRules, EvidenceReason) {
    struct Case {
        std::string reason;
        bool performed, passed;
        std::string expected;
    };
    // A reason is kept when it reads as a comparison, even with an infinite score in it: " > " for
    // a passed one, " <= " for a rejected one. Other texts give way to a general sentence chosen
    // by the two flags.
    for (const auto& c : std::vector<Case>{
             {"CTC-vs-CTC: 'a'=1.00 > 'b'=-inf", true, true, "CTC-vs-CTC: 'a'=1.00 > 'b'=-inf"},
             {"CTC-vs-CTC: 'a'=-inf <= 'b'=1.00", true, false, "CTC-vs-CTC: 'a'=-inf <= 'b'=1.00"},
             {"odd", true, true, "CTC comparison passed: one or more finite diagnostic scores were unavailable"},
             {"odd", true, false, "CTC comparison rejected: one or more finite diagnostic scores were unavailable"},
             {"No tokenizer available", false, false,
              "CTC comparison unavailable: required finite score evidence was missing"}})
        EXPECT_EQ(evidenceReason(c.reason, c.performed, c.passed), c.expected) << c.reason;
}
