/*
 * Runs the rescoring passes end to end on small scenes in which the transcript says one thing and
 * the audio frames another. The term-centric pass starts from the vocabulary, the word-centric
 * pass from the heard words with a BK-tree, and the spotter rescue from what the spotter hears. A
 * term has to get through the text screens and win the CTC comparison, and overlaps are then
 * settled, before the transcript changes. Tests look at the resulting text, at the evidence
 * entries and at the debug lines, since those name the screen that stopped a candidate.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SceneFixture.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace vocalith::testing;
using Origin = VocabularyRescorer::CandidateOrigin;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;

namespace {

// Values shared by the runs: the base boost for vocabulary terms, the margin in seconds around a
// span, and the lowest text similarity a candidate may have.
constexpr float cbw = 3.0f;
constexpr double margin = 0.04;
constexpr float minSimilarity = 0.5f;

enum class Pass { termCentric, wordCentric };

// Calls a pass directly with the scene's words, going round the entry points that start from
// tokens and choose the pass themselves.
VocabularyRescorer::RescoreOutput run(const VocabularyRescorer& r, Pass pass, const Scene& s,
                                      VocabularyRescorer::EvidenceCollector* collector = nullptr,
                                      float similarity = minSimilarity) {
    return pass == Pass::termCentric
               ? r.termCentricPass(s.transcript, s.words, s.logProbs, sceneFrame, cbw, margin, similarity, collector)
               : r.wordCentricPass(s.transcript, s.words, s.logProbs, sceneFrame, cbw, margin, similarity, collector);
}

// Works on its own copy, so the caller's rescorer is unchanged. The tree is built from that
// rescorer's terms to keep the two in step, and switching it on makes ctcTokenRescore take the
// word-centric pass.
VocabularyRescorer withBKTree(VocabularyRescorer r) {
    r.useBKTree = true;
    r.bkTree = BKTree(r.vocabulary.terms);
    return r;
}

// Compares whole lines, including their indentation, and not parts of them.
bool logged(const platform::log::ScopedCapture& capture, const std::string& line) {
    const auto all = capture.messages();
    return std::find(all.begin(), all.end(), line) != all.end();
}

struct Correction {
    std::string name;
    std::vector<Segment> segments;
    std::vector<std::string> terms;  // "text" or "text|alias|alias"
    std::string expected;
    Origin origin;
    std::optional<std::string> matchedAlias = std::nullopt;
};

// Turns "text|alias|alias" into terms. For "Kubernetes|kube" the bar is found at 10, "Kubernetes"
// is taken, and the search goes on from 11, where no further bar is found.
std::vector<CustomVocabularyTerm> termsOf(const SceneFixture& f, const std::vector<std::string>& specs) {
    std::vector<CustomVocabularyTerm> terms;
    for (const auto& spec : specs) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t bar; (bar = spec.find('|', from)) != std::string::npos; from = bar + 1)
            parts.push_back(spec.substr(from, bar - from));
        // What follows the last bar, or the whole spec if there is none, so there is at least one
        // part.
        parts.push_back(spec.substr(from));
        std::optional<std::vector<std::string>> aliases;
        // Without a bar the aliases stay nullopt, which is not the same as an empty list.
        if (parts.size() > 1) aliases = std::vector<std::string>(parts.begin() + 1, parts.end());
        terms.push_back(f.term(parts[0], aliases));
    }
    return terms;
}

}  // namespace

TEST(TermCentricPass, CorrectsMisheardTerms) {
    SceneFixture f;
    const std::vector<Correction> cases{
        {"compound of two words", {{{"we", "saw"}, ""}, {{"kes", "troll"}, "kestrel"}, {{"today"}, ""}}, {"Kestrel"},
         "we saw Kestrel today", Origin::termCentricSingleWord},
        {"compound with the term's capitals", {{{"we", "use"}, ""}, {{"open", "ai"}, "openai"}, {{"models"}, ""}},
         {"OpenAI"}, "we use OpenAI models", Origin::termCentricSingleWord},
        {"compound of three words", {{{"we", "use"}, ""}, {{"data", "bri", "cks"}, "databricks"}, {{"now"}, ""}},
         {"Databricks"}, "we use Databricks now", Origin::termCentricSingleWord},
        {"multi-word term", {{{"ada", "love", "lace"}, "ada lovelace"}, {{"wrote", "it"}, ""}}, {"Ada Lovelace"},
         "Ada Lovelace wrote it", Origin::termCentricMultiWord},
        {"single misheard word", {{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}}, {"Kestrel"},
         "a Kestrel flew", Origin::termCentricSingleWord},
        {"own alias replaced by the text", {{{"we", "run"}, ""}, {{"kube"}, "kubernetes"}, {{"daily"}, ""}},
         {"Kubernetes|kube"}, "we run Kubernetes daily", Origin::termCentricSingleWord, "kube"},
        // Its only multi-word form has five words: its one-word form is still matched.
        {"one-word form beside a five-word alias", {{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}},
         {"Kestrel|the kestrel of the north"}, "a Kestrel flew", Origin::termCentricSingleWord},
    };
    // Each case checks the text and also the route to it: the origin tells a one-word form from a
    // multi-word one, and the alias is reported just where the match came through it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = f.rescorer(termsOf(f, c.terms));
        const auto s = f.scene(c.segments);
        VocabularyRescorer::EvidenceCollector collector;
        const auto out = run(r, Pass::termCentric, s, &collector);
        EXPECT_EQ(out.text, c.expected);
        EXPECT_TRUE(out.wasModified);
        // A case makes one replacement, so the first applied entry is the one to examine; rejected
        // entries may stand before it.
        const auto applied = std::find_if(collector.candidates.begin(), collector.candidates.end(),
                                          [](const auto& e) { return e.legacyOutcome == Outcome::applied; });
        ASSERT_NE(applied, collector.candidates.end());
        EXPECT_EQ(applied->origin, c.origin);
        EXPECT_EQ(applied->matchedAlias, c.matchedAlias);
    }
}

// Each case is stopped by a different rule, and the debug line proves which. An unchanged text
// alone would also fit a candidate that was never found.
TEST(TermCentricPass, ScreensKeepTheHeardWords) {
    SceneFixture f;
    struct Case {
        std::string name;
        std::vector<Segment> segments;
        std::vector<std::string> terms;
        // Low enough for the candidate to reach the screen under test. "ad" against "adobe"
        // differs by 3 of 5 letters, a similarity of 0.4, so the usual 0.5 would drop it before
        // the length rule could speak.
        float minSimilarity;
        std::string line;  // the debug line that names the screen
    };
    // The audio says the term each time: only the screen keeps the heard words.
    const std::vector<Case> cases{
        {"single stopword", {{{"the"}, "thea"}, {{"end"}, ""}}, {"Thea"}, 0.5f,
         "    [STOPWORD] 'the' is a stopword, skipping replacement with 'Thea'"},
        {"short word", {{{"ad"}, "adobe"}, {{"now"}, ""}}, {"Adobe"}, 0.3f,
         "    [LENGTH] 'ad' too short (ratio=0.40), raising threshold to 0.80"},
        {"compound holding a span stopword", {{{"the", "sauce"}, "thesaurus"}, {{"helps"}, ""}}, {"Thesaurus"}, 0.5f,
         "    [STOPWORD] span 'the sauce' contains stopword, raising threshold to 0.85"},
        {"word of another term", {{{"slick"}, "slack"}, {{"now"}, ""}}, {"Slack", "Slick"}, 0.5f,
         "  Skipping 'Slack': word 'slick' matches another vocab term"},
        {"phrase of another term", {{{"ada", "love"}, "ada lovelace"}}, {"Ada Lovelace", "Ada Love"},
         0.5f, "  [MULTI] Skipping 'Ada Lovelace': phrase 'ada love' matches another vocab term"},
        {"term too short", {{{"ax"}, "ab"}, {{"now"}, ""}}, {"AB"}, 0.5f, "  Skipping 'AB': too short (2 < 3 chars)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = f.rescorer(termsOf(f, c.terms));
        // Aimed at the last case: "AB" has 2 characters. The terms of the other cases have at
        // least 4.
        r.vocabulary.minTermLength = 3;
        r.debugMode = true;
        const auto s = f.scene(c.segments);
        platform::log::ScopedCapture capture;
        const auto out = run(r, Pass::termCentric, s, nullptr, c.minSimilarity);
        EXPECT_EQ(out.text, s.transcript);
        // The flag is checked apart from the text, so a replacement that happened to give the same
        // text would still show.
        EXPECT_FALSE(out.wasModified);
        EXPECT_TRUE(logged(capture, c.line)) << ::testing::PrintToString(capture.messages());
    }
}

TEST(TermCentricPass, OverlapsResolvedAndEvidenceMatchesTheEntryPoint) {
    SceneFixture f;
    // Both terms explain "kestral" better than the heard word; only one can take it.
    const auto r = f.rescorer({f.term("Kestrel"), f.term("Kestrels")});
    const auto s = f.scene({{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}, {{"keztrel"}, "kestrel"}});
    // Both entry points get the same input: one changes the text, the other reports the
    // candidates. The checks below hold them to the same decisions.
    const auto out = r.ctcTokenRescore(s.transcript, s.tokens, s.logProbs, sceneFrame, cbw, margin, minSimilarity);
    const auto evidence =
        r.ctcTokenEvaluateCandidates(s.transcript, s.tokens, s.logProbs, sceneFrame, cbw, margin, minSimilarity);
    EXPECT_EQ(out.text, "a Kestrel flew Kestrel");
    EXPECT_TRUE(out.detectedTerms.empty());
    EXPECT_EQ(evidence.baseText, s.transcript);
    EXPECT_EQ(evidence.baseWords, (std::vector<std::string>{"a", "kestral", "flew", "keztrel"}));

    // Pairs of heard phrase and term, sorted before they are compared so that the order in which
    // each entry point lists them does not matter.
    std::vector<std::pair<std::string, std::string>> applied, replaced;
    int superseded = 0;
    for (const auto& e : evidence.candidates) {
        if (e.legacyOutcome == Outcome::applied) applied.emplace_back(e.basePhrase, e.canonicalTerm);
        // The comparison yields a bool, which adds 0 or 1.
        superseded += e.legacyOutcome == Outcome::supersededByOverlap;
    }
    for (const auto& rr : out.replacements) replaced.emplace_back(rr.originalWord, rr.replacementWord.value_or(""));
    std::sort(applied.begin(), applied.end());
    std::sort(replaced.begin(), replaced.end());
    // The entries marked applied must be exactly the replacements made.
    EXPECT_EQ(applied, replaced);
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(superseded, 2);  // "Kestrels" at both places
}

TEST(TermCentricPass, SpotterRescueForSmallVocabularies) {
    SceneFixture f;
    std::vector<CustomVocabularyTerm> terms{f.term("Kestrel")};
    // Nine fillers and "Kestrel" make ten terms, the largest vocabulary for which the rescue still
    // runs.
    for (const char* filler : {"zebra", "quartz", "jumpy", "vixen", "waltz", "fjord", "nymph", "glyph", "crypt"})
        terms.push_back(f.term(filler));
    // "castle" is too far from "kestrel" for the text-driven search; the spotter hears the term.
    const auto s = f.scene({{{"a"}, ""}, {{"castle"}, "kestrel"}, {{"flew", "by"}, ""}, {{"the"}, "kestrel"}});
    {
        // The second argument switches the spotter rescue on.
        const auto r = f.rescorer(terms, true);
        VocabularyRescorer::EvidenceCollector collector;
        const auto out = run(r, Pass::termCentric, s, &collector);
        EXPECT_EQ(out.text, "a Kestrel flew by the");  // a detection on a lone stopword is dropped
        // Every candidate comes from the rescue (the fillers are spotted weakly and compared too);
        // the one applied is the term over "castle".
        std::vector<std::pair<std::string, std::string>> applied;
        for (const auto& e : collector.candidates) {
            // Shows that the text search found nothing: "castle" is 4 edits from the 7 letters of
            // "kestrel", a similarity of about 0.43, below the 0.5 asked for.
            EXPECT_EQ(e.origin, Origin::spotterRescue);
            if (e.legacyOutcome == Outcome::applied) applied.emplace_back(e.basePhrase, e.canonicalTerm);
        }
        EXPECT_EQ(applied, (std::vector<std::pair<std::string, std::string>>{{"castle", "Kestrel"}}));
        // Off, or with an eleventh term, nothing is rescued.
        EXPECT_FALSE(run(f.rescorer(terms, false), Pass::termCentric, s).wasModified);
    }
    terms.push_back(f.term("pygmy"));
    // The same scene with eleven terms and the rescue still switched on: the size of the
    // vocabulary alone turns it off.
    EXPECT_FALSE(run(f.rescorer(terms, true), Pass::termCentric, s).wasModified);
}

TEST(WordCentricPass, CorrectsAndScreens) {
    SceneFixture f;
    struct Case {
        std::string name;
        std::vector<Segment> segments;
        std::vector<std::string> terms;
        std::string expected;
        std::string line;
    };
    // The first case shows the similarity as logged: "kestral" differs from "kestrel" in 1 of 7
    // letters, so 1 - 1/7 = 0.86.
    const std::vector<Case> cases{
        {"misheard word", {{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}}, {"Kestrel"}, "a Kestrel flew",
         "  'kestral' -> 1 candidates: Kestrel(sim=0.86, span=1)"},
        {"stopword", {{{"the"}, "thea"}, {{"end"}, ""}}, {"Thea"}, "the end",
         "    [STOPWORD] 'the' is a stopword, skipping replacement with 'Thea'"},
        {"another term", {{{"slick"}, "slack"}, {{"today"}, ""}}, {"Slack", "Slick"}, "slick today",
         "  Skipping 'Slack': phrase 'slick' matches another vocab term"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is what sends the entry point to the word-centric pass, and the header line
        // checked below confirms it. Without it the same scenes would run through the other pass.
        auto r = withBKTree(f.rescorer(termsOf(f, c.terms)));
        r.debugMode = true;
        const auto s = f.scene(c.segments);
        platform::log::ScopedCapture capture;
        EXPECT_EQ(r.ctcTokenRescore(s.transcript, s.tokens, s.logProbs, sceneFrame, cbw, margin, minSimilarity).text,
                  c.expected);
        EXPECT_TRUE(logged(capture, "=== VocabularyRescorer (Constrained CTC - Word-Centric) ==="));
        EXPECT_TRUE(logged(capture, c.line)) << ::testing::PrintToString(capture.messages());
    }
}

TEST(RescoringPasses, EmptyInputsReturnTheTranscriptSilently) {
    SceneFixture f;
    const auto s = f.scene({{{"kestral"}, "kestrel"}});
    for (const auto pass : {Pass::termCentric, Pass::wordCentric}) {
        // Rescue and debug output are both on, so the silence checked below cannot come from a
        // setting that is switched off.
        auto r = f.rescorer({f.term("Kestrel")}, true);
        if (pass == Pass::wordCentric) r = withBKTree(r);
        r.debugMode = true;
        platform::log::ScopedCapture capture;
        // First words without frames, then frames without words. Either gap alone must end the
        // pass. decltype gives the declared type of the member, so both pairs have the one type
        // the list needs.
        for (const auto& [words, frames] : {std::pair{s.words, CtcLogProbs{}}, std::pair{decltype(s.words){}, s.logProbs}}) {
            // The transcript differs on purpose from the scene's "kestral": getting "Kes, trel."
            // back shows that the text is returned untouched and not joined again from the words.
            const auto out = pass == Pass::termCentric
                                 ? r.termCentricPass("Kes, trel.", words, frames, sceneFrame, cbw, margin, 0.5f, nullptr)
                                 : r.wordCentricPass("Kes, trel.", words, frames, sceneFrame, cbw, margin, 0.5f, nullptr);
            EXPECT_EQ(out, (VocabularyRescorer::RescoreOutput{"Kes, trel.", {}, false, {}}));
        }
        // The pass returns before its header line, even in debug mode.
        EXPECT_TRUE(capture.entries().empty());
    }
}

TEST(RescoringEntryPoints, WithoutTokenizerNothingIsReplaced) {
    SceneFixture f;
    auto r = f.rescorer({f.term("Kestrel")});
    // Removed after construction, so the terms keep their tokens while the heard words can no
    // longer be tokenized for the comparison.
    r.ctcTokenizer = nullptr;
    const auto s = f.scene({{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}});
    const auto out = r.ctcTokenRescore(s.transcript, s.tokens, s.logProbs, sceneFrame, cbw, margin, minSimilarity);
    EXPECT_EQ(out.text, s.transcript);
    EXPECT_FALSE(out.wasModified);
    const auto evidence =
        r.ctcTokenEvaluateCandidates(s.transcript, s.tokens, s.logProbs, sceneFrame, cbw, margin, minSimilarity);
    // Without an entry the loop below would pass without checking anything. The candidates are
    // still found and recorded; it is the comparison that could not be made.
    ASSERT_FALSE(evidence.candidates.empty());
    for (const auto& e : evidence.candidates) EXPECT_EQ(e.legacyOutcome, Outcome::unavailableEvidence);
}

TEST(SpotterRescuePass, SnapsDetectionsAndHoldsThemToTheFloors) {
    SceneFixture f;
    // The audio says "kestrel" over the two heard words "ke strol" (best form similarity 0.75).
    const auto s = f.scene({{{"a"}, ""}, {{"ke", "strol"}, "kestrel"}, {{"flew"}, ""}});
    // The phrase is measured with its space: "ke strol" needs 2 edits to become "kestrel" and is 8
    // characters long, so 1 - 2/8 = 0.75. A floor of 0.8 stops it and one of 0.7 lets it through.
    for (const auto& [floor, compared] : std::vector<std::pair<float, bool>>{{0.8f, false}, {0.7f, true}}) {
        auto r = f.rescorer({f.term("Kestrel"), f.term("KESTREL")}, true);
        // The multi-word floor is the one that applies, because the detection covers two heard
        // words.
        r.config.spotterRescueMultiWordMinSimilarity = floor;
        r.debugMode = true;
        platform::log::ScopedCapture capture;
        VocabularyRescorer::EvidenceCollector collector;
        std::vector<VocabularyRescorer::PendingReplacement> pending;
        // Called on its own, the pass leaves its winners in pending and changes no text. The forms
        // are built by the caller and handed in.
        r.spotterRescuePass(sceneFrame, cbw, margin, s.words, s.logProbs, vocabularyForms(r.vocabulary), pending,
                            &collector);
        if (!compared) {
            EXPECT_TRUE(pending.empty());
            EXPECT_TRUE(collector.candidates.empty());
            EXPECT_TRUE(logged(capture, "  [SPOTTER-RESCUE] Skipping 'Kestrel' over 'ke strol': similarity 0.75 < "
                                        "floor 0.80 (span=2)"))
                << ::testing::PrintToString(capture.messages());
            // A detection below the floor is dropped before any comparison, so there is no
            // candidate left to examine.
            continue;
        }
        // The two spellings are one term at one place: only the first detection is compared.
        ASSERT_EQ(collector.candidates.size(), 1u);
        ASSERT_EQ(pending.size(), 1u);
        const auto& c = pending[0].candidate;
        EXPECT_EQ(c.origin, Origin::spotterRescue);
        EXPECT_EQ(c.originalPhrase, "ke strol");
        EXPECT_EQ(c.vocabTerm, "Kestrel");
        // The detection is widened or narrowed to whole heard words: 1 and 2, after "a" at 0. The
        // times are then those of the words, not the spotter's own.
        EXPECT_EQ(c.spanIndices, (std::vector<int>{1, 2}));
        EXPECT_EQ(c.spanStartTime, s.words[1].startTime);
        EXPECT_EQ(c.spanEndTime, s.words[2].endTime);
        EXPECT_FLOAT_EQ(pending[0].similarity, 0.75f);
        // Matches just the start of the line, since the spotter's score follows. One match also
        // shows that the second spelling was not logged as a rescue.
        EXPECT_EQ(capture.sink().matching("  [SPOTTER-RESCUE] 'ke strol' \u2192 'Kestrel' spotter=").size(), 1u);
    }
}
