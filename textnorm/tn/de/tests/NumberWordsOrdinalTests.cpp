#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

constexpr std::string_view kMaxHead =
    "neun trillionen zweihundertdreiundzwanzig billiarden dreihundertzweiundsiebzig billionen sechsunddreissig "
    "milliarden achthundertvierundfuenfzig millionen siebenhundertfuenfundsiebzigtausend achthundert";

TEST(GermanNumberWords, Values) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "null"}, {1, "eins"}, {17, "siebzehn"}, {21, "einundzwanzig"}, {80, "achtzig"}, {101, "einhunderteins"},
        {1000, "eintausend"}, {1100, "eintausend einhundert"}, {2024, "zweitausendvierundzwanzig"},
        {1050, "eintausendfuenfzig"}, {1150, "eintausend einhundertfuenfzig"}, {101000, "einhunderteinstausend"},
        {999999, "neunhundertneunundneunzigtausend neunhundertneunundneunzig"},
        {1000001, "eine million eins"},
        {1234567, "eine million zweihundertvierunddreissigtausend fuenfhundertsiebenundsechzig"},
        {3000000000, "drei milliarden"}, {1000000000, "eine milliarde"}, {1000000000000, "eine billion"},
        {2000000000000, "zwei billionen"}, {-5, "minus fuenf"},
        {999999999999999, "neunhundertneunundneunzig billionen neunhundertneunundneunzig milliarden "
                          "neunhundertneunundneunzig millionen neunhundertneunundneunzigtausend "
                          "neunhundertneunundneunzig"},
        // The scale goes on past the billions, so every 64-bit value has words.
        {1000000000000000, "eine billiarde"},
        {2000000000000000, "zwei billiarden"},
        {1000000000000000000, "eine trillion"},
        {INT64_MAX, std::string(kMaxHead) + "sieben"},
        {INT64_MIN, "minus " + std::string(kMaxHead) + "acht"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    EXPECT_EQ(group_to_words(0), "");
    EXPECT_EQ(group_to_words(312), "dreihundertzwoelf");
    EXPECT_EQ(tens_to_words(99), "neunundneunzig");
    EXPECT_EQ(unsigned_to_words(UINT64_MAX).substr(0, 19), "achtzehn trillionen");
}

TEST(GermanNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "zwei null zwei vier");
    EXPECT_EQ(spell_digits("a1-b2"), "eins zwei");
    EXPECT_EQ(spell_digits(""), "");
    EXPECT_EQ(spell_digits("abc"), "");
}

TEST(GermanNumberWords, DateOrdinals) {
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, "nullter"}, {1, "erster"}, {2, "zweiter"}, {7, "siebter"}, {8, "achter"}, {9, "neunter"},
        {12, "zwoelfter"}, {19, "neunzehnter"}, {20, "zwanzigster"}, {31, "einunddreissigster"},
        {101, "einhunderterster"}};  // the last digits take their own ordinal
    for (const auto& [n, words] : cases) EXPECT_EQ(date_ordinal_words(n), words) << n;
}

constexpr Case kOrdinal[] = {
    {"1.", "erste"},
    {"3.", "dritte"},
    {"8.", "achte"},
    {"9.", "neunte"},
    {"11.", "elfte"},
    {"19.", "neunzehnte"},
    {"20.", "zwanzigste"},
    {"21.", "einundzwanzigste"},
    {"100.", "einhundertste"},
    {"1000000.", "eine millionste"},
    {"101.", "einhunderterste"},     // hundred and first
    {"102.", "einhundertzweite"},    // hundred and second
    {"1007.", "eintausendsiebte"},   // thousand and seventh
    // Four digits of a year before a full stop: the number, and the stop ends the sentence.
    {"1119.", "eintausend einhundertneunzehn."},
    {"2010.", "zweitausendzehn."},
    {"1099.", "eintausendneunundneunzigste"},
    {"2100.", "zweitausend einhundertste"},
    {"02010.", "zweitausendzehnte"},
    {"1000001.", "eine million erste"},
    {"120.", "einhundertzwanzigste"},
    {"007.", "siebte"},
    {".", nothing},
    {"1", nothing},
    {"0.", nothing},
    {"1.2.", nothing},
    {"+1.", nothing},
    {" 2. ", "zweite"},
    {"4294967296.", nothing},
    {"1 .", nothing},
};

TEST(GermanOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }
TEST(GermanOrdinal, WholeToken) { expect_whole_tokens(ordinal::parse, kOrdinal); }

}  // namespace
}  // namespace lexwright::tn::de
