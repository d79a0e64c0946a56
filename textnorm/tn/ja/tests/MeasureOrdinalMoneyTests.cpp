/*
 * Checks the Japanese rules for measures, ordinals and money, which share the question of how a
 * written number is delimited. Each rule has a table of inputs and readings, and its accepted rows
 * are reused with a word before, after or glued on, where the rule must give nothing. Measures and
 * money also get pairs of separate numbers, which must not merge into one.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

// Shared by the suffix checks of all three rules below.
constexpr std::string_view kDesu = "\u3067\u3059";

// A comma groups thousands when three digits follow ("1,000 m" is "sen") and is a decimal point
// otherwise ("1,5 kg" is "ichi ten go"). A bare "m" needs a blank before it, so "5m" is refused
// although "5km" is read. Units are case-sensitive, and a number of twenty digits is refused.
constexpr Case kMeasure[] = {
    {"5 km", "go kiromeetoru"},
    {"5km", "go kiromeetoru"},
    {"5m", nothing},
    {"5 m", "go meetoru"},
    {"60 km/h", "roku juu kiromeetoru mai ji"},
    {"50%", "go juu paasento"},
    {"-3 \u00B0C", "mainasu san do"},
    {"1.5 kg", "ichi ten go kiroguramu"},
    {"1,5 kg", "ichi ten go kiroguramu"},
    {",5 l", "zero ten go rittoru"},
    {"1.000.000 m", nothing},
    {"1 000 m", "sen meetoru"},
    {"1,000 m", "sen meetoru"},  // changed: "," groups the thousands, a thousand metres
    {"5 KM", nothing},
    {"km", nothing},
    {"ab5 km", nothing},  // changed: "ab" would be left unread
    {"\u91CD\u3055 5 kg", nothing},
    {"5. km", nothing},
    {"99999999999999999999 m", nothing},
};

TEST(JapaneseMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

TEST(JapaneseMeasure, WholeToken) {
    expect_whole_tokens(measure::parse, kMeasure);
    expect_refused_with_suffix(measure::parse, kMeasure, kDesu);
    expect_refused_with_suffix(measure::parse, kMeasure, "\u5F00\u4F1A");
    // Builds "3 4 km", "1, 5 km" and "3 4 5 km". A blank may group thousands, as in "1 000 m", but
    // must not join these into 34, 15 or 345.
    expect_no_glued_numbers(measure::parse, "", " km");
}

// The English ending need not agree with its number: "3th" and "2st" are read like "3rd" and
// "2nd". It must be lower case, and zero has no ordinal in either notation.
constexpr Case kOrdinal[] = {
    {"\u7B2C3", "dai san"},
    {"\u7B2C21", "dai ni juu ichi"},
    {"3rd", "dai san"},
    {"3th", "dai san"},
    {"1th", "dai ichi"},
    {"2st", "dai ni"},
    {"\u7B2C0", nothing},
    {"0th", nothing},
    {"\u7B2C", nothing},
    {"\u7B2C 3", nothing},
    {"3RD", nothing},
    {"th", nothing},
    {"\u7B2C99999999999999999999", nothing},
};

TEST(JapaneseOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }

TEST(JapaneseOrdinal, WholeToken) {
    expect_whole_tokens(ordinal::parse, kOrdinal);
    expect_refused_with_suffix(ordinal::parse, kOrdinal, kDesu);
    expect_refused_with_suffix(ordinal::parse, kOrdinal, "\u5F00\u4F1A");
}

// Dollar fractions become two-digit cents: "$5.5" is padded to 50, "$1.999" is cut to 99 without
// rounding, and "$0.05" drops the zero dollars. Yen has no smaller unit here, so "¥1.50" is read
// as the decimal 1.5. Before a scale word the fraction stays a decimal too: "$1.5man" is "ichi ten
// go man doru". A scale word refuses a fraction without an integer part, or one after
// blank-grouped thousands.
constexpr Case kMoney[] = {
    {"\u00A5500", "go hyaku en"},
    {"500\u5186", "go hyaku en"},
    {"$5", "go doru"},
    {"$5.50", "go doru go juu sento"},
    {"$5.5", "go doru go juu sento"},
    {"$0.05", "go sento"},
    {"$0.99", "kyuu juu kyuu sento"},
    {"$0", "zero doru"},
    {"\u20AC2", "ni yuuro"},
    {"\u00A33.20", "san pondo ni juu pensu"},
    // The yen's fraction is a decimal's, without trailing zeros.
    {"\u00A51.50", "ichi ten go en"}, {"12.5\u5186", "juu ni ten go en"}, {"\u00A51.00", "ichi en"},
    {"\u00A50.25", "zero ten ni go en"}, {"\u00A5.5", "zero ten go en"},
    {"$1,000.50", "sen doru go juu sento"},
    {"$1,000", "sen doru"},         // changed: "," groups the thousands
    {"\u00A51,000", "sen en"},      // changed: likewise
    {"1,000\u5186", "sen en"},      // changed: likewise
    {"$1.000.000", nothing},
    {"\u00A55man", "go man en"},
    {"\u00A53man", "san man en"},
    {"$1.5man", "ichi ten go man doru"},
    {"$2.25oku", "ni ten ni go oku doru"},
    {"$1 000man", "sen man doru"},
    {"$1.999", "ichi doru kyuu juu kyuu sento"},
    {"$", nothing},
    {"\u00A5", nothing},
    {"\u5186", nothing},
    {"5 dollars", nothing},
    {"abc5\u5186", nothing},           // changed: "abc" would be left unread
    {"5man\u5186", "go man en"},       // changed: the scale word is read, not dropped
    {"\u4FA1\u683C\u306F500\u5186", nothing},
    {"$.5man", nothing},
    {"$1 000.5man", nothing},
    {"$.", nothing},
    {"-5\u5186", nothing},
    {"$99999999999999999999", nothing},
};

TEST(JapaneseMoney, Examples) { expect_cases(money::parse, kMoney); }

TEST(JapaneseMoney, WholeToken) {
    expect_whole_tokens(money::parse, kMoney);
    expect_refused_with_suffix(money::parse, kMoney, kDesu);
    expect_refused_with_suffix(money::parse, kMoney, "\u5F00\u4F1A");
    // The three calls cover a currency sign in front, one behind, and a scale word: "¥3 4", "3 4円"
    // and "$3 4man".
    expect_no_glued_numbers(money::parse, "\u00A5");
    expect_no_glued_numbers(money::parse, "", "\u5186");
    expect_no_glued_numbers(money::parse, "$", "man");
}

}  // namespace
}  // namespace lexwright::tn::ja
