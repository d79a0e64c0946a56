/*
 * Checks how vocabulary terms become score boosts on token ids. make() turns terms and aliases
 * into normalized piece forms, and observe() feeds the emitted tokens that decide which ids
 * candidates() offers next. choose() then weighs those boosts against a row of logits, and reset()
 * forgets the tokens seen. The tests share one small piece table, so the expected ids can be
 * worked out by hand; the last test covers the log line for a changed choice.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"

using namespace vocalith;
using Candidate = NemotronVocabularyBias::Candidate;

namespace {

CustomVocabularyTerm term(std::string text, std::optional<float> weight = std::nullopt,
                          std::optional<std::vector<std::string>> aliases = std::nullopt) {
    // The values are positional: text, weight, aliases, then three fields left unset.
    return {std::move(text), weight, std::move(aliases), std::nullopt, std::nullopt, std::nullopt};
}

// The New York vocabulary; 16 is a language tag, 99 the blank.
const std::map<std::int64_t, std::string> vocabulary{
    {10, "\u2581new"}, {11, "\u2581New"}, {12, "\u2581n"}, {13, "\u2581ne"},
    {14, "york"},      {15, "\u2581york"}, {16, "<en>"}, {20, "\u6771\u4eac"},
};

// Vector equality is order-sensitive, so ids must be listed as candidates() yields them, ascending
// here. The default 4.5 is the boost a term without a weight gets.
std::vector<Candidate> boosted(std::initializer_list<std::int64_t> ids, float boost = 4.5f) {
    std::vector<Candidate> out;
    for (const auto id : ids) out.push_back({id, boost});
    return out;
}

}  // namespace

TEST(VocabularyBias, FormsKeptDroppedAndTheirPieceForms) {
    // A term that leaves no form makes make() return null rather than an empty bias. An alias is
    // judged on its own, so "A.I." survives although "AI" is dropped.
    EXPECT_EQ(NemotronVocabularyBias::make({term("AI")}, vocabulary), nullptr);
    const auto alias = NemotronVocabularyBias::make({term("AI", std::nullopt, std::vector<std::string>{"A.I."})}, vocabulary);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->pieceForms(), (std::vector<std::u32string>{U"\u2581a.i."}));

    // Two kanji are enough for a form, and it carries no word-start marker, so piece 20 matches it
    // whole.
    const auto kanji = NemotronVocabularyBias::make({term("\u6771\u4eac")}, vocabulary);
    ASSERT_NE(kanji, nullptr);
    EXPECT_EQ(kanji->pieceForms(), (std::vector<std::u32string>{U"\u6771\u4eac"}));
    EXPECT_EQ(kanji->candidates(), boosted({20}));

    EXPECT_EQ(NemotronVocabularyBias::make({term("New York", 0.0f), term("New York", -1.0f)}, vocabulary), nullptr);
    const std::vector<CustomVocabularyTerm> heavy{term("New York", 12.0f), term("Boston", 2.0f)};
    EXPECT_EQ(overweightTermCount(heavy), 1u);
    const auto bias = NemotronVocabularyBias::make(heavy, vocabulary);
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(bias->pieceForms(), (std::vector<std::u32string>{U"\u2581new\u2581york", U"\u2581boston"}));
    // The cap is the longest form in scalars: "▁new▁york" has 1 + 3 + 1 + 4 = 9, "▁boston" only 7.
    EXPECT_EQ(bias->tailCap(), 9u);
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13}));  // 12.0 is a rescoring weight: 4.5 instead
}

// One huge term or a flood of them would make every decoder step slow: forms are bounded in
// length (the piece form, markers included) and in number.
TEST(VocabularyBias, FormsAreBoundedInLengthAndNumber) {
    EXPECT_EQ(NemotronVocabularyBias::make({term(std::string(128000, 'a'))}, vocabulary), nullptr);
    // With the marker, 100 letters make 101 scalars and are dropped, while 99 make exactly 100 and
    // stay. "new " plus 96 letters has two markers: 1 + 3 + 1 + 96 = 101, dropped too.
    const auto edge = NemotronVocabularyBias::make(
        {term(std::string(100, 'b')), term(std::string(99, 'a')), term("new " + std::string(96, 'y'))}, vocabulary);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->pieceForms(),
              (std::vector<std::u32string>{U"\u2581" + std::u32string(99, U'a')}));
    EXPECT_EQ(edge->tailCap(), NemotronVocabularyBias::maxPieceFormScalars);

    std::vector<CustomVocabularyTerm> many;
    // These 4095 forms plus "New York" fill the bound of 4096. No piece in the table starts any of
    // them, so the candidates below come from the last form alone.
    for (int i = 0; i < 4095; ++i) many.push_back(term("term" + std::to_string(i)));
    many.push_back(term("New York", std::nullopt, std::vector<std::string>{"Newark"}));
    const auto bias = NemotronVocabularyBias::make(many, vocabulary);
    ASSERT_NE(bias, nullptr);
    const auto forms = bias->pieceForms();
    ASSERT_EQ(forms.size(), NemotronVocabularyBias::maxForms);
    EXPECT_EQ(forms.back(), U"\u2581new\u2581york") << "the alias is the form past the bound";
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13}));
}

TEST(VocabularyBias, ContinuationsFollowTheTailUntilTheTermIsComplete) {
    auto bias = NemotronVocabularyBias::make({term("New York")}, vocabulary);
    ASSERT_NE(bias, nullptr);
    // A one-letter word start (▁n) never opens a term; case variants share a boost.
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13}));

    // After "▁new" the form needs "▁york", so 15 joins but the unmarked "york" (14) does not. The
    // opening pieces stay, since a new occurrence may begin at any token.
    bias->observe(10);
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13, 15}));
    const auto* cached = &bias->candidates();
    bias->observe(99);  // the blank
    bias->observe(16);  // a language tag
    // Neither the blank nor a tag moves the tail: the list keeps its address and its contents.
    EXPECT_EQ(&bias->candidates(), cached);
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13, 15}));

    // The term is now complete, leaving only the openers.
    bias->observe(15);
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13}));

    bias->observe(11);
    bias->reset();
    EXPECT_EQ(bias->candidates(), boosted({10, 11, 13}));
}

TEST(VocabularyBias, ABoostWinsOnlyWithAStrictlyBetterScoreAndTiesGoToTheLowerId) {
    std::vector<float> logits(100, 0.0f);
    logits[99] = 5.0f;
    logits[10] = 1.0f;
    auto bias = NemotronVocabularyBias::make({term("New York")}, vocabulary);
    const auto flip = bias->choose(logits);
    EXPECT_EQ(flip.raw, 99);
    EXPECT_EQ(flip.chosen, 10);  // 1.0 + 4.5 beats 5.0

    // A weight of 4.0 is used as the boost unchanged, unlike the 12.0 above.
    auto tied = NemotronVocabularyBias::make({term("New York", 4.0f)}, vocabulary);
    EXPECT_EQ(tied->choose(logits).chosen, 99);  // 1.0 + 4.0 only ties

    // ▁new and ▁New score alike: the lower id, whatever order the tables were built in.
    logits[11] = 1.0f;
    EXPECT_EQ(bias->choose(logits).chosen, 10);
    // Candidates beyond the logits are passed over.
    const std::vector<float> short_{0.0f, 0.5f};
    // Ids 10, 11 and 13 lie past these two scores, so the plain best, id 1 at 0.5, stands.
    EXPECT_EQ(bias->choose(short_).chosen, 1);
}

TEST(VocabularyBias, TheFlipLineAndItsSwitch) {
    const NemotronMultilingualTokenizer tokenizer(Tokenizer::fromJson(R"({"10": "▁new"})"), {});
    std::ostringstream out;
    logBiasFlip(out, &tokenizer, 99, 99, 10, 5.0f, 1.0f, true);
    EXPECT_EQ(out.str(), "bias-flip: '<blank>'(5.0) -> '\u2581new'(1.0)\n");
    out.str("");
    // Id 42 has no piece and prints as "?"; without a tokenizer, so does 10.
    logBiasFlip(out, &tokenizer, 99, 10, 42, 3.5f, 12.0f, true);
    logBiasFlip(out, nullptr, 99, 10, 42, 3.5f, 12.0f, true);
    EXPECT_EQ(out.str(), "bias-flip: '\u2581new'(3.5) -> '?'(12.0)\nbias-flip: '?'(3.5) -> '?'(12.0)\n");
    out.str("");
    logBiasFlip(out, &tokenizer, 99, 99, 10, 5.0f, 1.0f, false);
    EXPECT_EQ(out.str(), "");

    // Unset, empty, "0" and "false" in either casing shown mean off; "00" is on, because the value
    // is compared as text, not as a number.
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"FALSE", false}, {"False", false},
                 {"1", true},      {"yes", true}, {"00", true}};
    for (const auto& c : cases) EXPECT_EQ(biasLogValueEnabled(c.value), c.on) << (c.value ? c.value : "(unset)");
}
