#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;
using testing::repeated;

TEST(GermanCardinal, ReadsSpokenNumbers) {
    const TextCase cases[] = {
        {"zehn", "10"},
        {"elf", "11"},
        {"zwanzig", "20"},
        {"einhundert", "100"},
        {"eins", "eins"},
        {"drei", "drei"},
        {"neun", "neun"},
        {"null", "null"},
        {"Drei", "drei"},
        {"hundert", nothing},
        {"tausend", nothing},
        {"million", nothing},
        {"dreihundertfünfundzwanzig", "325"},
        {"drei hundert fünf und zwanzig", "325"},
        {"zweitausendvierundzwanzig", "2024"},
        {"eintausendneunhundertachtzig", "1980"},
        {"einundzwanzigtausend", "21000"},
        {"zwölfhundert", "1200"},
        {"zwei millionen", "2000000"},
        {"eine milliarde", "1000000000"},
        {"drei billionen", "3000000000000"},
        {"dreißig", "30"},
        {"dreissig", "30"},
        {"dreiunddreißig", "33"},
        {"minus fünf", "-5"},
        {"minus zweiundzwanzig", "-22"},
        {"drei vier", nothing},
        {"zweiundzwanzig euro", nothing},
        {"und zwanzig", nothing},
        {"fuenf", nothing},
        {"zwei-und-zwanzig", "22"},
        {"Fünfzehn", "15"},
        {"  ", nothing},
        {"zwei millionen drei hundert tausend", "2300000"},
        {"hundert tausend", "100000"},
        {"tausend eins", "1001"},
        // "und" joins a unit to the tens or follows a hundred or more; two numbers are no number.
        {"tausendundeins", "1001"},
        {"hundert und fünf", "105"},
        {"drei und vier", nothing},
        {"einhundertdreiundzwanzig und fünf", nothing},
        {"zwanzig und fünf", nothing},
        {"hundert zehn elf", nothing},
        {"dreihundert vierhundert", nothing},
        {"zwei tausend drei tausend", nothing},
        {"zwei millionen drei millionen", nothing},
    };
    testing::expect_cases(cardinal::parse, cases);
}

TEST(GermanCardinal, WordsToNumberNeverGivesZero) {
    EXPECT_FALSE(cardinal::words_to_number("null").has_value());
    EXPECT_FALSE(cardinal::words_to_number("null null").has_value());
    EXPECT_FALSE(cardinal::words_to_number("").has_value());
    EXPECT_TRUE(cardinal::words_to_number("eine million") == int128(1000000));
    EXPECT_FALSE(cardinal::words_to_number("Drei").has_value());  // callers lower-case
}

// A word that is neither a number word nor cut into number words ends the reading at once; words
// that are cut, split at hyphens or at other white space, and "und" between them still read whole.
TEST(GermanCardinal, WordsToNumberReadsWholeUnlessAWordIsForeign) {
    const std::pair<std::string_view, std::optional<int128>> cases[] = {
        {"dreiundzwanzig", 23},
        {"zwei-und-zwanzig", 22},
        {"neunzehnhundertneunzig", 1990},
        {"ein hundert-tausend", 100000},
        {"zwanzig-", 20},
        {"drei\u00A0hundert", 300},
        {"tausend und eins", 1001},
        {"xyz drei", std::nullopt},
        {"drei hundert xyz", std::nullopt},
        {"dreihundertxyz", std::nullopt},
        {"und drei", std::nullopt},
        {"minus drei", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(cardinal::words_to_number(text), value) << text;
}

// The word filter the rules stop on: a word it calls no number word makes any text holding it no number.
TEST(GermanCardinal, NumberWordsAreExactlyTheWordsANumberIsReadFrom) {
    const std::pair<std::string_view, bool> cases[] = {
        {"drei", true},   {"dreiundzwanzig", true}, {"zwei-und-zwanzig", true}, {"zwanzig-", true},
        {"-", true},      {"und", true},            {"minus", true},            {"einsmillionen", true},
        {"euro", false},  {"dreieuro", false},      {"drei-euro", false},       {"dreihundertxyz", false},
        {"Drei", false},  {"dritten", false},
    };
    for (const auto& [word, number] : cases) {
        EXPECT_EQ(cardinal::is_number_word(word), number) << word;
        if (!number) {
            EXPECT_FALSE(cardinal::words_to_number("drei " + std::string(word)).has_value()) << word;
            EXPECT_FALSE(cardinal::words_to_number(std::string(word) + " hundert").has_value()) << word;
        }
    }
}

bool no_number(std::string_view word) { return !cardinal::is_number_word(word); }

// The first words of any text are tested at once; later ones only where the text is a piece of the
// open shared span. A lone word is left alone when asked.
TEST(GermanCardinal, HoldsWordTestsTheFirstWordsAtOnceAndTheRestInASharedSpan) {
    EXPECT_TRUE(cardinal::holds_word("drei vier euro", "drei vier euro", &no_number));
    EXPECT_FALSE(cardinal::holds_word("drei vier fünf", "drei vier fünf", &no_number));
    const std::string text = "drei vier fünf sechs euro sieben";
    const std::string_view four(std::string_view(text).substr(0, text.find(" euro")));
    const std::string_view five(std::string_view(text).substr(0, text.find(" sieben")));
    EXPECT_FALSE(cardinal::holds_word(five, five, &no_number));  // nothing to tell without the span
    {
        const SharedSpan shared(text);
        EXPECT_TRUE(cardinal::holds_word(five, five, &no_number));
        EXPECT_FALSE(cardinal::holds_word(four, four, &no_number));
    }
    EXPECT_TRUE(cardinal::holds_word("euro", "euro", &no_number));
    EXPECT_FALSE(cardinal::holds_word("euro", "euro", &no_number, cardinal::LoneWord::Left));
    EXPECT_TRUE(cardinal::holds_word("euro drei", "euro drei", &no_number, cardinal::LoneWord::Left));
}

TEST(GermanCardinal, CutsCompoundWords) {
    EXPECT_EQ(cardinal::decompose_compound_public("dreihundertfünfundzwanzig"), "drei hundert fünf und zwanzig");
    EXPECT_EQ(cardinal::decompose_compound_public("zwei-und-zwanzig"), "zwei und zwanzig");
    EXPECT_EQ(cardinal::decompose_compound_public("einhundertmillionen"), "ein hundert millionen");
    EXPECT_EQ(cardinal::decompose_compound_public("dreihundertxyz"), "dreihundertxyz");
    EXPECT_EQ(cardinal::decompose_compound_public("achtzehn achtzig einer"), "achtzehn achtzig einer");
    EXPECT_EQ(cardinal::decompose_compound_public("neunzehnhundertneunzig"), "neunzehn hundert neunzig");
    EXPECT_EQ(cardinal::decompose_compound_public("  am   dritten "), "am dritten");
}

// Runs of "hundert", of scales or of numbers are no one number: refused however long they run, before
// any product could wrap.
TEST(GermanCardinal, OverflowGivesNothing) {
    EXPECT_EQ(cardinal::parse("ein" + repeated("hundert", 19, "")), nothing);
    EXPECT_EQ(cardinal::parse("ein" + repeated("hundert", 20, "")), nothing);
    EXPECT_EQ(cardinal::parse(repeated("hundert", 40)), nothing);
    EXPECT_EQ(cardinal::parse("neun " + repeated("hundert", 10) + " trillionen trillionen"), nothing);
    EXPECT_EQ(cardinal::parse(repeated("neun", 40)), nothing);  // no qualifying word
    EXPECT_EQ(cardinal::parse(repeated("neun", 100000, " und ")), nothing);
    EXPECT_EQ(cardinal::parse(repeated("trillionen", 100000)), nothing);
    EXPECT_EQ(cardinal::parse("neunhundertneunundneunzig trillionen neunhundert billiarden"),
              "999900000000000000000");
}

}  // namespace
}  // namespace lexwright::itn::de
