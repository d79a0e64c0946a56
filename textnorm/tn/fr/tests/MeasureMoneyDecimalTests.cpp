/*
 * Pins the French rules for measures, decimals and money, which share the "," decimal mark and the
 * "." that groups thousands. Each rule has its own table of written and spoken forms, used once
 * for exact answers and again for the whole-token check. The unit and amount helpers are also
 * called directly, to fix details that a full parse would blur.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

// Digits after the comma are read one by one and make the unit plural even when they are zero:
// "1,0 km" is "un virgule zero kilometres". The whole text must be a number and its unit, so a
// leading word or an unknown unit such as "kb" gives nothing.
constexpr Case kMeasure[] = {
    {"5 km", "cinq kilometres"},
    {"1 km", "un kilometre"},
    // A count takes its unit's gender.
    {"1 t", "une tonne"}, {"21 min", "vingt et une minutes"}, {"1 lb", "une livre"}, {"81 h", "quatre-vingt-une heures"},
    {"1 km/h", "un kilometre par heure"}, {"1,5 h", "un virgule cinq heures"},
    {"3,5 kg", "trois virgule cinq kilogrammes"},
    {"100 km/h", "cent kilometres par heure"},
    {"20\u00B0C", "vingt degres celsius"},
    {"50 %", "cinquante pour cent"},
    {"50%", "cinquante pour cent"},
    {"-1 m", "moins un metre"},
    {"1 000 mm", "mille millimetres"},
    {"5m", nothing},
    {"5 m", "cinq metres"},
    {"5km", "cinq kilometres"},
    {"km", nothing},
    {"1,0 km", "un virgule zero kilometres"},
    {"1.000,5 km", "mille virgule cinq kilometres"},  // a thousand and five tenths: "." groups the thousands
    {"1.000 km", "mille kilometres"},                 // a thousand
    {"0 kg", "zero kilogrammes"},
    {"2 lb", "deux livres"},
    {"12 kb", nothing},
    {"environ 5 km", nothing},  // "environ" would be left unread
    {"env. 5 km", nothing},     // not half a kilometre
    {"5 min", "cinq minutes"},
    {"5, km", nothing},
};

TEST(FrenchMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

// "m" counts as a unit only when a blank separates it from the number, unlike "%" here and "km" in
// the table above.
TEST(FrenchMeasure, UnitMatches) {
    EXPECT_TRUE(measure::unit_matches("5 m", "m"));
    EXPECT_FALSE(measure::unit_matches("5m", "m"));
    EXPECT_TRUE(measure::unit_matches("50%", "%"));
}

// A single "." followed by three digits groups thousands, so "1.000" holds no decimal, while "3.5"
// does. Missing digits before the mark are read as zero: ",75" is "zero virgule sept cinq". Digits
// are required after it, so "3," is declined.
constexpr Case kDecimal[] = {
    {"3,14", "trois virgule un quatre"},
    {"3.5", "trois virgule cinq"},
    {"-0,5", "moins zero virgule cinq"},
    {"2,5 millions", "deux virgule cinq millions"},
    {",75", "zero virgule sept cinq"},
    {"1.000,5", "mille virgule cinq"},  // a thousand and five tenths: "." groups the thousands
    {"1.000", nothing},                 // a thousand, no decimal
    {"3,", nothing},
    {"2,5 billions", nothing},
    {"+1,5", nothing},
    {"1, 5", nothing},
    {"1 000,5", nothing},
};

TEST(FrenchDecimal, Examples) { expect_cases(decimal::parse, kDecimal); }

// The decimals are hundredths: "1,5" means 50 centimes, "1,05" means 5, and "1,999" is cut to 99
// rather than rounded up to two euros. A zero main amount is left out when there are centimes, yet
// "0" alone is "zero euros". Before a scale word the decimals are read as digits instead, and "de"
// joins the currency: "un virgule cinq million de euros".
constexpr Case kMoney[] = {
    {"5 \u20AC", "cinq euros"},
    {"\u20AC5", "cinq euros"},
    {"5 EUR", "cinq euros"},
    {"0,50 \u20AC", "cinquante centimes"},
    {"\u00A32,50", "deux livres et cinquante pence"},
    {"$3,99", "trois dollars et quatre-vingt-dix-neuf cents"},
    {"\u00A5500", "cinq cents yens"},
    {"\u20AC 1 000", "mille euros"},
    {"1.000 \u20AC", "mille euros"},              // a thousand euros
    {"1.000.000 \u20AC", "un million euros"},     // a million euros
    {"5 $", nothing},
    {"\u20AC1,5", "un euro et cinquante centimes"},
    {"\u20AC1,05", "un euro et cinq centimes"},
    {"\u20AC1,", "un euro"},
    {"abc,12 \u20AC", nothing},                   // the words before the amount would be lost
    {"5,-3 \u20AC", nothing},                     // no amount
    {"\u20AC0", "zero euros"},
    {"\u00A31", "une livre"},
    {"\u00A321", "vingt et une livres"},
    {"\u20AC3 mille", "trois mille de euros"},
    {"\u20AC1 000 millions", "mille millions de euros"},
    {"\u20AC1 000,5 millions", nothing},
    {"\u20AC1,5 million", "un virgule cinq million de euros"},
    {"$2 milliards", "deux milliards de dollars"},
    {"5 millions \u20AC", "cinq millions de euros"},  // five million euros
    {"\u20AC1,5\u00E9", nothing},
    {"1,\u00E9 \u20AC", nothing},
    {"\u20AC1,999", "un euro et quatre-vingt-dix-neuf centimes"},
    {"\u20AC", nothing},
    {"\u20AC,", nothing},  // a decimal mark alone is no amount
    {", EUR", nothing},
    {"\u20AC3 4", nothing},
};

TEST(FrenchMoney, Examples) { expect_cases(money::parse, kMoney); }

// The currencies are picked by position, so reordering CURRENCIES_FR breaks these checks. The main
// and minor units each follow their own count and gender, as in "une livre et un penny".
TEST(FrenchMoney, AmountWords) {
    const auto& euro = money::CURRENCIES_FR[0];
    const auto& pound = money::CURRENCIES_FR[2];
    EXPECT_EQ(money::amount_words(0, 1, euro), "un centime");
    EXPECT_EQ(money::amount_words(2, 50, euro), "deux euros et cinquante centimes");
    EXPECT_EQ(money::amount_words(1, 1, pound), "une livre et un penny");
    EXPECT_EQ(money::read_amount("2,5", euro), "deux euros et cinquante centimes");
    EXPECT_EQ(money::read_amount("", euro), std::nullopt);
}

TEST(FrenchAmounts, WholeToken) {
    expect_whole_tokens(measure::parse, kMeasure);
    expect_whole_tokens(decimal::parse, kDecimal);
    expect_whole_tokens(money::parse, kMoney);
    expect_no_glued_numbers(measure::parse, "", " km");
    expect_no_glued_numbers(money::parse, "\u20AC");
    expect_no_glued_numbers(money::parse, "", " \u20AC");
}

}  // namespace
}  // namespace lexwright::tn::fr
