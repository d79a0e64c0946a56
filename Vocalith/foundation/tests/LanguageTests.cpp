/*
 * Pins three layers that build on each other: the list of languages with their codes and scripts,
 * the test of whether one scalar belongs to a script, and the choice of the best-scoring token
 * written in a script. The token tests share one small vocabulary whose entries are picked to
 * qualify for one script, for all three or for none. Expected values sit in tables, and each row's
 * name or code is printed when it fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Vocalith/foundation/Language.h"

using vocalith::Language;
using vocalith::Script;
using vocalith::ScriptTokenMatch;

// Position matters here: row i must describe the language at index i of allCases, so a new
// language has to be added to this table at the same place. The size is asserted first because the
// loop indexes both lists with the same i.
TEST(LanguageTest, CodesAndScriptsInDeclarationOrder) {
    const std::pair<const char*, Script> expected[] = {
        {"en", Script::latin},    {"es", Script::latin},    {"fr", Script::latin},    {"de", Script::latin},
        {"it", Script::latin},    {"pt", Script::latin},    {"ro", Script::latin},    {"nl", Script::latin},
        {"da", Script::latin},    {"sv", Script::latin},    {"fi", Script::latin},    {"hu", Script::latin},
        {"et", Script::latin},    {"lv", Script::latin},    {"lt", Script::latin},    {"mt", Script::latin},
        {"pl", Script::latin},    {"cs", Script::latin},    {"sk", Script::latin},    {"sl", Script::latin},
        {"hr", Script::latin},    {"bs", Script::latin},    {"ru", Script::cyrillic}, {"uk", Script::cyrillic},
        {"be", Script::cyrillic}, {"bg", Script::cyrillic}, {"sr", Script::cyrillic}, {"el", Script::greek},
    };
    const auto all = Language::allCases();
    ASSERT_EQ(all.size(), std::size(expected));
    EXPECT_EQ(all.front(), Language::english);
    EXPECT_EQ(all.back(), Language::greek);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), expected[i].first);
        EXPECT_EQ(all[i].script(), expected[i].second) << expected[i].first;
        EXPECT_EQ(Language::fromRawValue(expected[i].first), all[i]);
    }
    // Building the set uses the hash and equality of Language; an equal size means that no two
    // entries of the list compare equal.
    std::unordered_set<Language> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
}

// Matching is exact: neither case nor surrounding spaces are adjusted, and a longer code such as
// "eng" does not match by its prefix "en".
TEST(LanguageTest, OnlyExactLowerCaseCodesMakeALanguage) {
    EXPECT_EQ(Language::fromRawValue("en"), Language::english);
    for (const char* code : {"EN", "En", " en", "en ", "eng", "", "zh", "english"}) {
        EXPECT_EQ(Language::fromRawValue(code), std::nullopt) << code;
    }
}

// The rows probe both sides of range edges: 0x24F is Latin and 0x250 is not, 0x4FF is Cyrillic and
// 0x500 is not. ASCII digits, space and punctuation count for all three scripts, the control 0x1F
// for none, and the combining accent 0x301 for Latin and Greek but not Cyrillic.
TEST(ScriptTest, ScalarMembership) {
    struct Case {
        char32_t scalar;
        bool latin, cyrillic, greek;
    } cases[] = {
        {U'a', true, false, false},     {U'Z', true, false, false},     {U'7', true, true, true},
        {U' ', true, true, true},       {U',', true, true, true},       {0x7F, true, true, true},
        {0x1F, false, false, false},    {0x85, false, false, false},    {0xA0, true, false, false},
        {U'é', true, false, false},     {0x24F, true, false, false},    {0x250, false, false, false},
        {0x301, true, false, true},     {0x370, false, false, true},    {0x3B1, false, false, true},
        {0x1E9E, true, false, false},   {0x1F00, false, false, true},   {0x400, false, true, false},
        {0x4FF, false, true, false},    {0x500, false, false, false},   {0x4E2D, false, false, false},
    };
    for (const auto& c : cases) {
        // The unary plus turns the char32_t into a plain integer, so the failure message shows its
        // hexadecimal value.
        EXPECT_EQ(vocalith::scriptContains(Script::latin, c.scalar), c.latin) << std::hex << +c.scalar;
        EXPECT_EQ(vocalith::scriptContains(Script::cyrillic, c.scalar), c.cyrillic) << std::hex << +c.scalar;
        EXPECT_EQ(vocalith::scriptContains(Script::greek, c.scalar), c.greek) << std::hex << +c.scalar;
    }
}

namespace {

const std::unordered_map<int, std::string> vocabulary{
    {1, "ok"},          // Latin letters
    {2, "\u2581да"},    // Cyrillic with a word-boundary mark
    {3, ","},           // punctuation: every script
    {4, "\u2581"},      // only the mark: every script
    {5, "καλά"},        // Greek
    {6, "\u2581ok"},
    {7, "中"},          // no script
};

}  // namespace

// ids and logits run in parallel: the logit at index i scores the id at index i. In the last row
// id 1 would qualify for Latin, but it has no logit, so only id 7 is considered and nothing is
// chosen.
TEST(BestTokenMatchingScriptTest, ChoosesTheBestCandidateWrittenInTheScript) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        std::vector<float> logits;
        Script script;
        std::optional<int> chosen;
    } cases[] = {
        {"Latin letters do not qualify for Cyrillic", {1, 2}, {5, 1}, Script::cyrillic, 2},
        {"a comma qualifies for Cyrillic", {1, 3}, {5, 1}, Script::cyrillic, 3},
        {"the bare mark qualifies everywhere", {7, 4}, {9, 0}, Script::greek, 4},
        {"highest qualifying logit wins", {3, 6, 1}, {1, 3, 2}, Script::latin, 6},
        {"ties keep the earlier candidate", {1, 6}, {2, 2}, Script::latin, 1},
        {"ties keep the earlier, reversed", {6, 1}, {2, 2}, Script::latin, 6},
        {"candidates missing from the vocabulary are skipped", {99, 5}, {10, 1}, Script::greek, 5},
        {"nothing qualifies", {1, 7}, {1, 2}, Script::greek, std::nullopt},
        {"no candidates", {}, {}, Script::latin, std::nullopt},
        {"extra ids beyond the logits are ignored", {7, 1}, {1}, Script::latin, std::nullopt},
    };
    for (const auto& c : cases) {
        auto match = vocalith::bestTokenMatchingScript(c.ids, c.logits, vocabulary, c.script);
        // Asserting that both sides agree on having a value is what allows c.chosen to be
        // dereferenced whenever match holds one.
        ASSERT_EQ(match.has_value(), c.chosen.has_value()) << c.name;
        if (match) {
            EXPECT_EQ(match->tokenId, *c.chosen) << c.name;
        }
    }
}

// The script filter decides which token is returned but not the denominator: tokens that do not
// qualify still take their share of the probability.
TEST(BestTokenMatchingScriptTest, ProbabilityIsTheSoftmaxOverAllCandidates) {
    // Kept: id 2 (logit 1) among logits {3, 1, 1}: e^(1-3) / (1 + 2e^-2).
    auto match = vocalith::bestTokenMatchingScript(std::vector<int>{1, 2, 3}, std::vector<float>{3, 1, 1}, vocabulary,
                                                   Script::cyrillic);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->tokenId, 2);
    // In numbers, e^-2 is about 0.135, so the result is about 0.135 / 1.271 = 0.107.
    const double expected = std::exp(-2.0) / (1 + 2 * std::exp(-2.0));
    EXPECT_NEAR(match->probability, expected, 1e-6);

    // The best candidate overall has probability close to 1, never above.
    match = vocalith::bestTokenMatchingScript(std::vector<int>{1, 7}, std::vector<float>{100, -100}, vocabulary,
                                              Script::latin);
    ASSERT_TRUE(match);
    // The other term is e^-200, far below what a float can hold, so the quotient is exactly 1 in
    // float.
    EXPECT_FLOAT_EQ(match->probability, 1.0f);

    // A maximum that is not finite gives probability 0.
    const float inf = std::numeric_limits<float>::infinity();
    // The token is still returned in these cases, even for a NaN logit; only its probability drops
    // to 0.
    for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        match = vocalith::bestTokenMatchingScript(std::vector<int>{1}, std::vector<float>{bad}, vocabulary,
                                                  Script::latin);
        ASSERT_TRUE(match);
        EXPECT_EQ(*match, (ScriptTokenMatch{1, 0.0f})) << bad;
    }
}
