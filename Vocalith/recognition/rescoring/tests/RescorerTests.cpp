/*
 * Pins the rescorer's smaller steps one at a time: joining tokens into words, choosing between
 * overlapping replacements, scaling the boost, matching text and finding the words under a
 * detection. Small builders derive times and token ranges from an index, so an expected value can
 * be worked out by hand. The replacement tests hand over pending entries whose comparison is
 * already marked as won, and check which entries claim their words and how the text is rebuilt.
 * RescorerFixture supplies a rescorer with a real tokenizer file. The environment defaults are
 * checked in a child process, because their first read fixes them for the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "RescoringFixture.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace vocalith::testing;
using RWord = VocabularyRescorer::WordTiming;

namespace {

// Token i has id i and runs from 0.1 * i to 0.1 * i + 0.08 seconds, so token 2 covers 0.2 to 0.28.
// The gap between neighbours shows whose start and whose end a joined word has taken.
std::vector<TokenTiming> tokens(const std::vector<std::string>& pieces) {
    std::vector<TokenTiming> out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        out.push_back({pieces[i], static_cast<std::int64_t>(i), 0.1 * static_cast<double>(i),
                       0.1 * static_cast<double>(i) + 0.08, 1.0f});
    return out;
}

// Word i lasts from i to i + 0.5 seconds and owns the single token i, written as the half-open
// range {i, i + 1}. Neighbouring ranges touch, which the span tests depend on.
std::vector<RWord> wordList(const std::vector<std::string>& words) {
    std::vector<RWord> out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out.push_back({words[i], static_cast<double>(i), static_cast<double>(i) + 0.5,
                       IndexRange{static_cast<int>(i), static_cast<int>(i) + 1}});
    return out;
}

// The span must hold at least one index, because the first one names the phrase: {4, 5} gives
// "phrase4". The id ties the replacement to an entry of the evidence collector; tests without a
// collector leave it out.
VocabularyRescorer::PendingReplacement pending(std::vector<int> span, float similarity, std::string replacement,
                                               std::optional<int> id = std::nullopt) {
    VocabularyRescorer::PendingReplacement p;
    p.candidateID = id;
    p.candidate.originalPhrase = "phrase" + std::to_string(span.front());
    p.candidate.spanLength = static_cast<int>(span.size());
    // The move comes after the first index and the size have been read, since a moved-from vector
    // can't be relied on for either.
    p.candidate.spanIndices = std::move(span);
    p.candidate.similarity = similarity;
    p.result.shouldReplace = true;
    p.result.comparisonWasPerformed = true;
    p.result.replacement = std::move(replacement);
    p.result.reason = "r";
    p.similarity = similarity;
    return p;
}

}  // namespace

TEST(WordTimings, TokensJoinIntoWords) {
    const auto words = VocabularyRescorer::buildWordTimings(tokens({"\u2581Hel", "lo", " world"}));
    ASSERT_EQ(words.size(), 2u);
    // The word starts with token 0 and ends with token 1, at 0.1 + 0.08 = 0.18 s. Its range {0, 2}
    // excludes token 2, which opens the next word with a plain space instead of the mark.
    EXPECT_EQ(words[0], (RWord{"Hello", 0.0, 0.18, IndexRange{0, 2}}));
    EXPECT_EQ(words[1], (RWord{"world", 0.2, 0.28, IndexRange{2, 3}}));
}

TEST(WordTimings, SkippedTokensBreakTheRange) {
    // The word is still joined across the skipped token and ends with token 2, at 0.28 s. It uses
    // tokens 0 and 2 but not 1, so no contiguous range describes it and the range is dropped.
    for (const std::string skipped : {"<pad>", "<blank>", ""}) {
        const auto words = VocabularyRescorer::buildWordTimings(tokens({"\u2581Hel", skipped, "lo"}));
        ASSERT_EQ(words.size(), 1u) << skipped;
        EXPECT_EQ(words[0].word, "Hello");
        EXPECT_EQ(words[0].tokenRange, std::nullopt);
        EXPECT_DOUBLE_EQ(words[0].endTime, 0.28);
    }
    // A lone space makes no word; a piece with no mark opens one when none is open.
    const auto words = VocabularyRescorer::buildWordTimings(tokens({" ", "ab", "\u2581 c\t"}));
    // The space was token 0, so "ab" has the time and range of token 1. Whitespace around the last
    // piece is trimmed from the word.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (RWord{"ab", 0.1, 0.18, IndexRange{1, 2}}));
    EXPECT_EQ(words[1].word, "c");
}

TEST(ApplyPendingReplacements, BucketsThenShorterSpansThenSimilarity) {
    struct Case {
        float twoWord, oneWord;
        std::string text;
    };
    // 0.86 and 0.84 share bucket 17: the one-word span wins; 0.88 is bucket 18 and wins outright.
    for (const auto& c : {Case{0.86f, 0.84f, "w0 w1 w2 ONE w4"}, Case{0.88f, 0.84f, "w0 w1 TWO w4"}}) {
        // The buckets fit steps of 0.05 rounded to the nearest: 0.86 * 20 = 17.2 and 0.84 * 20 =
        // 16.8 both give 17, while 0.88 * 20 = 17.6 gives 18. The comma in the transcript is
        // missing from the expected text, which is put together from the word list once something
        // is replaced.
        RescorerFixture f;
        const auto out = f.rescorer().applyPendingReplacements(
            {pending({2, 3}, c.twoWord, "TWO"), pending({3}, c.oneWord, "ONE")}, wordList({"w0", "w1", "w2", "w3", "w4"}),
            {}, {}, nullptr, "w0, w1 w2 w3 w4");
        EXPECT_EQ(out.text, c.text);
        EXPECT_TRUE(out.wasModified);
        // Both entries claim word 3, so the loser is dropped whole: when "ONE" wins, word 2 keeps
        // its text although "TWO" covered it too.
        EXPECT_EQ(out.replacements.size(), 1u);
        EXPECT_TRUE(out.detectedTerms.empty());
    }
}

TEST(ApplyPendingReplacements, TiesGoToHigherSimilarityThenRecordedOrder) {
    RescorerFixture f;
    const auto r = f.rescorer();
    const auto words = wordList({"a", "b"});
    // Both similarities fall in bucket 16 (16.2 and 16.4) and both spans have one word, so the raw
    // similarity decides. "LOW" is listed first, which shows that the order of the list ranks
    // below similarity.
    EXPECT_EQ(r.applyPendingReplacements({pending({0}, 0.81f, "LOW"), pending({0}, 0.82f, "HIGH")}, words, {}, {},
                                         nullptr, "a b")
                  .text,
              "HIGH b");
    // With bucket, length and similarity all equal, the entry listed first wins, so the sort has
    // to keep the given order for ties.
    EXPECT_EQ(r.applyPendingReplacements({pending({0}, 0.8f, "FIRST"), pending({0}, 0.8f, "SECOND")}, words, {}, {},
                                         nullptr, "a b")
                  .text,
              "FIRST b");
}

TEST(ApplyPendingReplacements, MultiWordReplacementEmptiesItsOtherWords) {
    RescorerFixture f;
    // The whole phrase goes into word 4 and word 5 becomes empty. The empty word must be left out
    // when joining, or two spaces would stand before "e". The double space after "a" in the
    // transcript disappears for the same reason as above: the text is rebuilt from words.
    const auto out = f.rescorer().applyPendingReplacements({pending({4, 5}, 0.9f, "New York")},
                                                           wordList({"a", "b", "c", "d", "nu", "york", "e"}), {}, {},
                                                           nullptr, "a  b c d nu york e");
    EXPECT_EQ(out.text, "a b c d New York e");
    ASSERT_EQ(out.replacements.size(), 1u);
    EXPECT_EQ(out.replacements[0],
              (VocabularyRescorer::RescoringResult{"phrase4", 0.0f, std::string("New York"), 0.0f, true, "r"}));
}

TEST(ApplyPendingReplacements, NothingReplacedKeepsTheTranscriptAsItIs) {
    RescorerFixture f;
    const std::string transcript = "Hello,  world!\n";
    // With no replacement the transcript comes back byte for byte. Joining the words here would
    // lose the double space and the final newline.
    const auto out =
        f.rescorer().applyPendingReplacements({}, wordList({"Hello,", "world!"}), {}, {}, nullptr, transcript);
    EXPECT_EQ(out.text, transcript);
    EXPECT_FALSE(out.wasModified);
    EXPECT_TRUE(out.replacements.empty());
    EXPECT_TRUE(out.detectedTerms.empty());
}

TEST(ApplyPendingReplacements, SettlesEvidenceOutcomes) {
    RescorerFixture f;
    VocabularyRescorer::EvidenceCollector collector;
    // Candidates 0 and 1 start out as applied and candidate 2 as rejected, so the later change to
    // candidate 1 can only come from the call.
    for (int i = 0; i < 3; ++i) {
        VocabularyRescorer::CandidateEvidence e;
        e.candidateID = i;
        e.comparisonPassed = i < 2;
        e.legacyOutcome = i < 2 ? VocabularyRescorer::LegacyApplicationOutcome::applied
                                : VocabularyRescorer::LegacyApplicationOutcome::rejectedByComparison;
        collector.candidates.push_back(e);
    }
    // Both replacements want word 0 at equal similarity, so the shorter span, id 0, takes it and
    // id 1 is marked as superseded. Candidate 2 has no pending replacement and keeps the outcome
    // it had.
    f.rescorer().applyPendingReplacements({pending({0}, 0.9f, "X", 0), pending({0, 1}, 0.9f, "Y", 1)},
                                          wordList({"a", "b"}), {}, {}, &collector, "a b");
    using O = VocabularyRescorer::LegacyApplicationOutcome;
    EXPECT_EQ(collector.candidates[0].legacyOutcome, O::applied);
    EXPECT_EQ(collector.candidates[1].legacyOutcome, O::supersededByOverlap);
    EXPECT_EQ(collector.candidates[2].legacyOutcome, O::rejectedByComparison);
}

TEST(Config, AdaptiveBoostByTokenCount) {
    const VocabularyRescorer::Config standard;
    // The results fit a factor of 1 + 0.3 * log2(n / 3): six tokens give 3.0 * 1.3 = 3.9 and
    // twelve give 3.0 * 1.6 = 4.8. Counts of three or fewer leave the boost as it is while no
    // taper pivot is set.
    EXPECT_FLOAT_EQ(standard.adaptiveCbw(3.0f, 6), 3.9f);
    EXPECT_FLOAT_EQ(standard.adaptiveCbw(3.0f, 12), 4.8f);
    EXPECT_FLOAT_EQ(standard.adaptiveCbw(3.0f, 1), 3.0f);
    EXPECT_FLOAT_EQ(standard.adaptiveCbw(3.0f, 3), 3.0f);
    auto off = standard;
    off.useAdaptiveThresholds = false;
    for (const int n : {0, 1, 6, 50}) EXPECT_EQ(off.adaptiveCbw(3.0f, n), 3.0f);
    auto tapered = standard;
    tapered.shortTermCbwTaperPivot = 4;
    // Below the pivot the boost shrinks by (n / pivot) squared: two tokens give 4.0 * (2 / 4)^2 =
    // 1.0, and a count of zero, taken as one, gives 4.0 * (1 / 4)^2 = 0.25.
    EXPECT_FLOAT_EQ(tapered.adaptiveCbw(4.0f, 2), 1.0f);
    EXPECT_FLOAT_EQ(tapered.adaptiveCbw(4.0f, 0), 0.25f);  // counts below one count as one
}

// Run in a fresh process, where the defaults are still unread.
[[noreturn]] void checkDefaultsFromTheEnvironment() {
    // The variables must be set before the first call of defaults(), which reads them. The second
    // value for the rescue switch comes after that call and must have no effect.
    setenv("VOLTH_SPOTTER_RESCUE", "off", 1);
    setenv("VOLTH_CBW_TAPER_PIVOT", "4", 1);
    setenv("VOLTH_SPOTTER_MIN_SIM", "zero", 1);  // unreadable: the fallback
    const bool first = VocabularyRescorer::Config::defaults().spotterRescueEnabled;
    setenv("VOLTH_SPOTTER_RESCUE", "on", 1);
    const auto& later = VocabularyRescorer::Config::defaults();
    const bool ok = !first && !later.spotterRescueEnabled && later.shortTermCbwTaperPivot == 4 &&
                    later.spotterRescueMinSimilarity == 0.0f && later.shortTermCbwTaperExponent == 2.0f;
    // The exit code carries the verdict, because the parent process can't see values held by the
    // child.
    std::exit(ok ? 0 : 1);
}

TEST(Config, DefaultsReadTheEnvironmentOnceAtFirstUse) {
    // The threadsafe style runs the test binary again for the child instead of going on from a
    // plain fork, so defaults() can't have been read by an earlier test. The variables set there
    // also stay out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkDefaultsFromTheEnvironment(), ::testing::ExitedWithCode(0), "");
}

TEST(Matching, SimilarityAndNormalisation) {
    // Case is ignored and one edit in five characters gives 1 - 1/5 = 0.8. Two empty strings count
    // as equal, while one empty side gives 0. For the accented word, one edit in four characters
    // gives 0.75; counted in bytes it would be two edits in five, or 0.6.
    EXPECT_FLOAT_EQ(stringSimilarity("Hello", "hallo"), 0.8f);
    EXPECT_EQ(stringSimilarity("", ""), 1.0f);
    EXPECT_EQ(stringSimilarity("ab", ""), 0.0f);
    EXPECT_FLOAT_EQ(stringSimilarity("caf\u00e9", "CAFE"), 0.75f);  // by character, not byte
    struct Case {
        std::string in, out;
    };
    // Full stops vanish without leaving a gap, whereas inner apostrophes and hyphens stay. A dash
    // standing alone is removed and the spaces around it collapse into one. Accented letters are
    // lowercased but keep their accent.
    for (const auto& c : std::vector<Case>{{"  Rock'n'Roll!  ", "rock'n'roll"},
                                           {"U.S.A.", "usa"},
                                           {"co-op", "co-op"},
                                           {"Hello,  World!", "hello world"},
                                           {"a\t\n b\r\nc", "a b c"},
                                           {"\u00c9T\u00c9 \u2014 2024", "\u00e9t\u00e9 2024"},
                                           {"", ""}})
        EXPECT_EQ(normalizeForMatching(c.in), c.out) << c.in;
}

TEST(Matching, FormsOfTermsAndAliases) {
    CustomVocabularyContext vocabulary;
    // Two entries share the normalised text "ostrel", so the forms of the first also take in the
    // alias "Ozzy" of the second. The alias "ostrel" repeats the term itself and adds no form.
    // "!!!" has nothing left after normalising and must not put an empty string into the set of
    // forms.
    vocabulary.terms = {term("Ostrel", std::nullopt, std::vector<std::string>{"O-strel", "ostrel", "Oh Strel"}),
                        term("ostrel", std::nullopt, std::vector<std::string>{"Ozzy"}), term("!!!")};
    const auto forms = termNormalizedForms(vocabulary.terms[0], vocabulary);
    using F = VocabularyRescorer::NormalizedForm;
    // A form holds the normalised text, its word count and the alias as it was written, with no
    // alias for the term's own text.
    EXPECT_EQ(forms, (NormalizedFormList{F{"ostrel", 1, std::nullopt}, F{"o-strel", 1, "O-strel"},
                                         F{"oh strel", 2, "Oh Strel"}, F{"ozzy", 1, "Ozzy"}}));
    EXPECT_EQ(vocabularyForms(vocabulary), (std::unordered_set<std::string>{"ostrel", "o-strel", "oh strel", "ozzy"}));
    // One of the two strings matching one form is enough: "nothing" fails but "ozzy" is exact.
    EXPECT_TRUE(anyFormNearlyMatches(forms, "nothing", "ozzy"));
    EXPECT_FALSE(anyFormNearlyMatches(forms, "ostral", "ozy"));  // 0.83 and 0.75
}

TEST(Matching, TokenRangeOfSpan) {
    auto words = wordList({"a", "b", "c", "d"});
    // Words 1 and 2 own {1, 2} and {2, 3}, which join into {1, 3}. A range comes back only if the
    // indices are consecutive, exist in the list and have token ranges that touch.
    EXPECT_EQ(tokenRangeOfSpan({1, 2}, words), (IndexRange{1, 3}));
    EXPECT_EQ(tokenRangeOfSpan({}, words), std::nullopt);
    EXPECT_EQ(tokenRangeOfSpan({1, 3}, words), std::nullopt);  // not consecutive
    EXPECT_EQ(tokenRangeOfSpan({3, 4}, words), std::nullopt);  // outside
    words[2].tokenRange = IndexRange{5, 6};                    // does not follow word 1's tokens
    EXPECT_EQ(tokenRangeOfSpan({1, 2}, words), std::nullopt);
    words[2].tokenRange = std::nullopt;
    EXPECT_EQ(tokenRangeOfSpan({2}, words), std::nullopt);
    // Picking the words themselves has no such condition, so a span with a gap is fine here.
    EXPECT_EQ(wordsAtIndices({0, 3}, words), (std::vector<std::string>{"a", "d"}));
}

TEST(Matching, WordLists) {
    EXPECT_EQ(stopwords().size(), 122u);
    EXPECT_EQ(spanStopwords().size(), 83u);
    // The span list has to stay a subset of the full one, which leaves 122 - 83 = 39 words in the
    // full list alone. Adding or removing a word means changing the counts above.
    for (const auto& w : spanStopwords()) EXPECT_TRUE(stopwords().contains(w)) << w;
    EXPECT_TRUE(stopwords().contains("thought"));
    EXPECT_FALSE(spanStopwords().contains("last"));
}

TEST(NearestWordForDetection, OverlapRunOrNearestWithinTheLimit) {
    RescorerFixture f;
    auto r = f.rescorer();
    r.debugMode = true;
    platform::log::ScopedCapture capture;
    // Words: [0, 0.5], [1, 1.5], [2, 2.5], [3, 3.5].
    const auto words = wordList({"w0", "w1", "w2", "w3"});
    // The detection overlaps the end of word 1 and the start of word 2, so both indices are
    // returned in order.
    EXPECT_EQ(r.nearestWordForDetection(words, 1.2, 2.2, 0.5), (std::vector<int>{1, 2}));
    // A detection of zero length yields nothing even though it lies inside word 1, and so does one
    // with a NaN bound.
    EXPECT_TRUE(r.nearestWordForDetection(words, 1.2, 1.2, 0.5).empty());
    EXPECT_TRUE(r.nearestWordForDetection(words, NAN, 1.2, 0.5).empty());
    EXPECT_TRUE(r.nearestWordForDetection({}, 0, 1, 0.5).empty());
    // A detection in the gap 0.6-0.7 (midpoint 0.65): word 0's midpoint 0.25 is 0.4 away, word 1's 1.25 is 0.6 away.
    EXPECT_EQ(r.nearestWordForDetection(words, 0.6, 0.7, 0.5), (std::vector<int>{0}));
    EXPECT_EQ(capture.sink().matching("using nearest 'w0' (0.40s away)").size(), 1u);
    EXPECT_TRUE(r.nearestWordForDetection(words, 0.6, 0.7, 0.3).empty());
    EXPECT_EQ(capture.sink()
                  .matching("  [SPOTTER-RESCUE] detection 0.60\u20130.70s overlaps no word; nearest 'w0' is 0.40s away "
                            "(> 0.30s), skipped")
                  .size(),
              1u);
    // The limit is inclusive: midpoints 0.5 s apart pass a limit of 0.5; 0.625 s apart do not.
    const std::vector<RWord> one{{"far", 1.0, 1.5, std::nullopt}};
    // The word's midpoint is 1.25 and the detections have midpoints 0.75 and 0.625. These numbers
    // are exact in binary, so the comparison at the limit isn't blurred by rounding.
    EXPECT_EQ(r.nearestWordForDetection(one, 0.625, 0.875, 0.5), (std::vector<int>{0}));
    EXPECT_TRUE(r.nearestWordForDetection(one, 0.5, 0.75, 0.5).empty());
    EXPECT_EQ(r.nearestWordForDetection(one, 0.5, 0.75, 0.625), (std::vector<int>{0}));
}

TEST(WordBoundary, MarksAndSpaces) {
    EXPECT_TRUE(isWordBoundary("\u2581a"));
    EXPECT_TRUE(isWordBoundary(" a"));
    EXPECT_FALSE(isWordBoundary("a"));
    // Either prefix is removed, and a piece without one comes back unchanged.
    EXPECT_EQ(stripWordBoundaryPrefix("\u2581ab"), "ab");
    EXPECT_EQ(stripWordBoundaryPrefix(" ab"), "ab");
    EXPECT_EQ(stripWordBoundaryPrefix("ab"), "ab");
}

TEST(RawValues, OriginsAndOutcomesRoundTrip) {
    EXPECT_EQ(VocabularyRescorer::candidateOrigin("termCentricMultiWord"),
              VocabularyRescorer::CandidateOrigin::termCentricMultiWord);
    EXPECT_EQ(VocabularyRescorer::candidateOrigin("other"), std::nullopt);
    EXPECT_EQ(VocabularyRescorer::legacyApplicationOutcome("supersededByOverlap"),
              VocabularyRescorer::LegacyApplicationOutcome::supersededByOverlap);
    EXPECT_EQ(VocabularyRescorer::rawValue(VocabularyRescorer::LegacyApplicationOutcome::unavailableEvidence),
              "unavailableEvidence");
    // Parsing is exact about case, and an unknown string gives no value instead of a default
    // outcome.
    EXPECT_EQ(VocabularyRescorer::legacyApplicationOutcome("Applied"), std::nullopt);
}

TEST(Create, LoadsTheTokenizerOrFails) {
    RescorerFixture f;
    const auto r = f.rescorer();
    ASSERT_TRUE(r.ctcTokenizer);
    EXPECT_EQ(r.ctcTokenizer->encode("kestrel"), (std::vector<int>{10, 13}));
    EXPECT_FALSE(r.debugMode);
    EXPECT_FALSE(r.useBKTree);
    EXPECT_FALSE(r.bkTree);
    EXPECT_EQ(r.bkTreeMaxDistance, 3);
    EXPECT_EQ(r.logger.category(), "VocabularyRescorer");
    // A folder without tokenizer.json makes create() throw, so no rescorer lacking a tokenizer
    // comes out of it.
    testsupport::TempDir empty("no-tokenizer");
    EXPECT_THROW(VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, blankId), {}, {}, empty.path()),
                 CtcTokenizer::Error);
}
