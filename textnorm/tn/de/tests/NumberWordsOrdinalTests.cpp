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

// After a determiner "N." is an ordinal; the dative and genitive ones give it its "-n".
constexpr Case kOrdinal[] = {
    {"der 1.", "der erste"},
    {"die 3.", "die dritte"},
    {"das 8.", "das achte"},
    {"der 9.", "der neunte"},
    {"die 11.", "die elfte"},
    {"der 19.", "der neunzehnte"},
    {"der 20.", "der zwanzigste"},
    {"der 21.", "der einundzwanzigste"},
    {"der 100.", "der einhundertste"},
    {"die 1000000.", "die eine millionste"},
    {"der 101.", "der einhunderterste"},     // hundred and first
    {"der 102.", "der einhundertzweite"},    // hundred and second
    {"der 1007.", "der eintausendsiebte"},   // thousand and seventh
    {"der 1000001.", "der eine million erste"},
    {"der 120.", "der einhundertzwanzigste"},
    {"der 007.", "der siebte"},
    {"Zum 2000.", "Zum zweitausendsten"},
    {"am 3.", "am dritten"},
    {"im 21.", "im einundzwanzigsten"},
    {"beim 1.", "beim ersten"},
    {"seinem 2.", "seinem zweiten"},
    {"Der 3. Mai", "Der dritte mai"},
    {"am 3. tag", "am dritten tag"},
    {"der 3. Platz", nothing},  // the noun is read by itself
    {"dort 3.", nothing},
    // A roman numeral after a monarch's name.
    {"Heinrich VIII.", "heinrich der achte"},
    {"Ludwig XIV", "ludwig der vierzehnte"},
    {"Johannes XXIII.", "johannes der dreiundzwanzigste"},
    {"Heinrich IIII", nothing},
    {"Heinrich XL", nothing},
    {"Peter I", nothing},
    {"Kapitel VIII", nothing},
    {"heinrich VIII", nothing},
    // Before a lower-case word.
    {"3. tag", "dritte tag"},
    {"12. \u00FCbung", "zwoelfte \u00FCbung"},
    {"3. Tag", nothing},
    {"15. Nov", "fuenfzehnte Nov"},  // a month's abbreviation
    {"2. im", "zweite im"},
    {"jeder 3.", "jeder dritte"},
    {"1. bis", nothing},  // "bis 3. mai" is a date of its own
    {"vom 1. bis", nothing},
    {"3. tag,", nothing},
    // Alone, "N." ends a sentence: the cardinal, and the stop stays.
    {"25.", "fuenfundzwanzig."},
    {"1.", "eins."},
    {"-5.", "minus fuenf."},
    {"1119.", "elfhundertneunzehn."},  // a year, in hundreds
    {"2100.", "zweitausend einhundert."},
    {"2010.", "zweitausendzehn."},
    {"1099.", "eintausendneunundneunzig."},
    {"02010.", "zweitausendzehn."},
    {" 2. ", "zwei."},
    {".", nothing},
    {"1", nothing},
    {"0.", nothing},
    {"der 0.", nothing},
    {"1.2.", nothing},
    {"+1.", nothing},
    {"--1.", nothing},
    {"4294967296.", nothing},
    {"der 4294967296.", nothing},
    {"1 .", nothing},
};

TEST(GermanOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }
// A lower-case word after "N." is read with it: the word around the token is a noun here.
TEST(GermanOrdinal, WholeToken) { expect_whole_tokens(ordinal::parse, kOrdinal, "Wort"); }

}  // namespace
}  // namespace lexwright::tn::de
