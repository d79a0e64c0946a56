/*
 * Checks how the outcome of a comparison becomes an evidence entry that points back into the
 * transcript. alignWordsToText gives each word a byte range in the text, or gives none at all
 * unless exactly one alignment exists. A collector holds those ranges, and recordCandidateEvidence
 * appends an entry per comparison and derives its word and text ranges from them.
 * finalizeEvidenceOutcomes comes last, once it is known which of the passed entries were really
 * applied.
 */
#include <gtest/gtest.h>

#include "RescoringFixture.h"

using namespace vocalith;
using namespace vocalith::testing;
using Evidence = VocabularyRescorer::CandidateEvidence;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;

namespace {

// Returns an optional so that expected lists can mix ranges with nullopt. Ranges are half-open:
// r(0, 2) covers bytes 0 and 1.
std::optional<IndexRange> r(int a, int b) { return IndexRange{a, b}; }

// The token range {3, 5} and the times are fixed and unrelated to the word indices, so a test can
// tell whether each was carried over or worked out anew.
VocabularyRescorer::CTCMatchCandidate spanOf(std::string phrase, std::vector<int> indices) {
    VocabularyRescorer::CTCMatchCandidate c;
    c.origin = VocabularyRescorer::CandidateOrigin::wordCentric;
    c.originalPhrase = std::move(phrase);
    c.vocabTerm = "Term";
    c.matchedAlias = "alias";
    c.similarity = 0.75f;
    // Reads the size before indices is moved from on the next line.
    c.spanLength = static_cast<int>(indices.size());
    c.spanIndices = std::move(indices);
    c.tokenRange = IndexRange{3, 5};
    c.spanStartTime = 1.0;
    c.spanEndTime = 2.0;
    return c;
}

VocabularyRescorer::CTCMatchResult performed(bool replace) {
    // Raw term score -4 plus boost 3 gives the boosted -1, which beats the heard words' -2. The
    // numbers stay the same when replace is false, so the recorded outcome has to follow the flag
    // and not the scores.
    return {replace, true, -2.0f, -1.0f, -4.0f, -2.0f, 3.0f, "Term", replace ? "x > y" : "x <= y"};
}

VocabularyRescorer::EvidenceCollector collector(std::string text, std::vector<std::string> words) {
    VocabularyRescorer::EvidenceCollector c;
    // The alignment needs the text and the words intact, so it runs before both are moved into the
    // collector.
    c.baseWordRanges = alignWordsToText(text, words);
    c.baseText = std::move(text);
    c.baseWords = std::move(words);
    return c;
}

}  // namespace

TEST(AlignWordsToText, ExactlyOneAlignmentGivesByteRanges) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
        std::vector<std::optional<IndexRange>> expected;
    };
    // The result has one entry per word, and one word that cannot be placed empties all of them.
    // Punctuation between words may be left over, as in "New-York", but letters may not. Quotes,
    // brackets, commas and full stops at a word's edge are cut from its range, while "$" and "#"
    // stay in it.
    const std::vector<Case> cases{
        // A typographic quote (three bytes) and a comma taken with the word: the range is the letters.
        {"\u201cHello,\u201d she said.", {"\u201cHello,\u201d", "she", "said."}, {r(3, 8), r(13, 16), r(17, 21)}},
        {"hi hi", {"hi", "hi"}, {r(0, 2), r(3, 5)}},
        {"hi there you", {"hi", "there"}, {std::nullopt, std::nullopt}},  // letters after the last word
        {"a b", {"a", ""}, {std::nullopt, std::nullopt}},
        {"New-York", {"New", "York"}, {r(0, 3), r(4, 8)}},
        {"(see) it", {"see", "it"}, {r(1, 4), r(6, 8)}},
        {"caf\u00e9 ok", {"caf\u00e9", "ok"}, {r(0, 5), r(6, 8)}},
        {"Hello", {"hello"}, {std::nullopt}},  // case counts
        {"ab ab", {"ab"}, {std::nullopt}},       // letters remain after either place
        {"...", {"..."}, {std::nullopt}},        // matched, but no word characters are left
        {"$5 #tag", {"$5", "#tag"}, {r(0, 2), r(3, 7)}},
        // A word may not skip a letter of the text.
        {"a a b", {"a", "b"}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(alignWordsToText(c.text, c.words), c.expected) << c.text;
    EXPECT_TRUE(alignWordsToText("anything", {}).empty());
}

TEST(AlignWordsToText, TwoAlignmentsGiveNone) {
    // "-" may lie on either dash before the first letter: two alignments.
    EXPECT_EQ(alignWordsToText("- - a", {"-", "a"}), (std::vector<std::optional<IndexRange>>{std::nullopt, std::nullopt}));
    // With one dash there is one alignment. The dash is not trimmed away as the dots of "..." are,
    // so it keeps its own range.
    EXPECT_EQ(alignWordsToText("- a", {"-", "a"}), (std::vector<std::optional<IndexRange>>{r(0, 1), r(2, 3)}));
}

TEST(AlignWordsToText, LongTranscriptsStayNearLinear) {
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 20000; ++i) {
        // The words are nearly all alike, so each has thousands of places where it would match. An
        // alignment that tried them all would make this test very slow; no time limit is asserted.
        words.push_back(i % 3 ? "la" : "la,");
        text += words.back() + " ";
    }
    const auto ranges = alignWordsToText(text, words);
    ASSERT_EQ(ranges.size(), words.size());
    // The last index, 19999, is not a multiple of 3, so the last word is "la" without a comma. The
    // text ends in "la" and a space, which puts the word at size - 3 to size - 1.
    EXPECT_EQ(ranges.back(), r(static_cast<int>(text.size()) - 3, static_cast<int>(text.size()) - 1));
}

TEST(RecordCandidateEvidence, EntriesInComparisonOrder) {
    // Without a collector nothing is recorded and no index is returned.
    EXPECT_EQ(VocabularyRescorer::recordCandidateEvidence(spanOf("a", {0}), performed(true), nullptr), std::nullopt);

    auto c = collector("Say kes troll, now.", {"Say", "kes", "troll,", "now."});
    // The return value is the entry's index in the collector, which finalizeEvidenceOutcomes later
    // takes to name the applied entries.
    EXPECT_EQ(VocabularyRescorer::recordCandidateEvidence(spanOf("kes troll,", {1, 2}), performed(true), &c), 0);
    EXPECT_EQ(VocabularyRescorer::recordCandidateEvidence(spanOf("Say", {0}), performed(false), &c), 1);
    EXPECT_EQ(VocabularyRescorer::recordCandidateEvidence(spanOf("kes now", {1, 3}), performed(true), &c), 2);
    ASSERT_EQ(c.candidates.size(), 3u);

    // Words 1 and 2 give the word range {1, 3}. The text range runs from the start of "kes" at
    // byte 4 to the end of "troll" at 13, without the comma, and still matches the phrase "kes
    // troll," once both are normalised.
    const Evidence expected{0,           VocabularyRescorer::CandidateOrigin::wordCentric,
                            "kes troll,", "Term",
                            "alias",     0.75f,
                            -4.0f,       -2.0f,
                            3.0f,        IndexRange{1, 3},
                            IndexRange{3, 5}, IndexRange{4, 13},
                            1.0,         2.0,
                            true,        Outcome::applied,
                            "x > y"};
    EXPECT_EQ(c.candidates[0], expected);
    EXPECT_EQ(c.candidates[1].legacyOutcome, Outcome::rejectedByComparison);
    EXPECT_FALSE(c.candidates[1].comparisonPassed);
    EXPECT_EQ(c.candidates[1].baseTextUTF8Range, r(0, 3));
    // Words 1 and 3 are not consecutive.
    EXPECT_EQ(c.candidates[2].wordRange, (IndexRange{0, 0}));
    EXPECT_EQ(c.candidates[2].baseTextUTF8Range, std::nullopt);

    // Until here a passed comparison is recorded as applied, which is provisional. Entry 0 passed
    // but is not in the list, so it becomes superseded; entry 1 had already lost its comparison
    // and keeps that outcome.
    finalizeEvidenceOutcomes(c.candidates, {2});
    EXPECT_EQ(c.candidates[0].legacyOutcome, Outcome::supersededByOverlap);
    EXPECT_EQ(c.candidates[1].legacyOutcome, Outcome::rejectedByComparison);
    EXPECT_EQ(c.candidates[2].legacyOutcome, Outcome::applied);
}

TEST(RecordCandidateEvidence, CoveredTextMustNormaliseToThePhrase) {
    auto c = collector("New-York", {"New", "York"});
    VocabularyRescorer::recordCandidateEvidence(spanOf("New York", {0, 1}), performed(true), &c);
    // The word range depends on the indices alone, so it survives when the text range is refused.
    EXPECT_EQ(c.candidates[0].wordRange, (IndexRange{0, 2}));
    EXPECT_EQ(c.candidates[0].baseTextUTF8Range, std::nullopt);  // "new-york" is not "new york"
    VocabularyRescorer::recordCandidateEvidence(spanOf("York", {1}), performed(true), &c);
    EXPECT_EQ(c.candidates[1].baseTextUTF8Range, r(4, 8));
}

TEST(RecordCandidateEvidence, MissingScoresAndUnavailableComparisons) {
    RescorerFixture f;
    const auto noTokenizer = f.rescorer({}, false);
    auto c = collector("kes troll", {"kes", "troll"});
    const auto m = matrix(30, {{13, 10}, {16, 13}});
    auto candidate = spanOf("kes troll", {0, 1});
    // spanOf leaves the tokens empty; the term needs them to get a raw score.
    candidate.vocabTokens = {10, 13};
    const auto result = noTokenizer.compareCtcScores(candidate, m, 0.08, 3.0f, 0.1);
    VocabularyRescorer::recordCandidateEvidence(candidate, result, &c);
    // A reference into the vector, valid just until the next entry is recorded, since growth may
    // move the elements.
    const auto& e = c.candidates[0];
    EXPECT_FALSE(e.comparisonPassed);
    EXPECT_EQ(e.legacyOutcome, Outcome::unavailableEvidence);
    EXPECT_EQ(e.reason, "CTC comparison unavailable: required finite score evidence was missing");
    EXPECT_TRUE(e.rawVocabularyCTCScore);
    EXPECT_EQ(e.rawOriginalCTCScore, std::nullopt);

    // A passed comparison whose boost is not finite keeps its comparison reason.
    auto odd = performed(true);
    // Values that are not finite are stored as missing, each on its own: the boost and the start
    // time go, the end time stays.
    odd.effectiveBoost = std::numeric_limits<float>::infinity();
    candidate.spanStartTime = std::numeric_limits<double>::quiet_NaN();
    VocabularyRescorer::recordCandidateEvidence(candidate, odd, &c);
    EXPECT_EQ(c.candidates[1].effectiveBoost, std::nullopt);
    EXPECT_EQ(c.candidates[1].reason, "x > y");
    EXPECT_EQ(c.candidates[1].startTime, std::nullopt);
    EXPECT_EQ(c.candidates[1].endTime, 2.0);
    // This text is not in comparison form, so it is replaced by the general sentence for a passed
    // comparison.
    odd.reason = "something else";
    VocabularyRescorer::recordCandidateEvidence(candidate, odd, &c);
    EXPECT_EQ(c.candidates[2].reason,
              "CTC comparison passed: one or more finite diagnostic scores were unavailable");
}
