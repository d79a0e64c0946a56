/*
 * Checks the Hindi money and measure rules with tables of inputs and expected words, where
 * "nothing" marks text that must be refused. Each table feeds an exact-answer test and a
 * whole-token test, and the latter also tries glued numbers in the forms the rule accepts. A new
 * row is therefore picked up by both tests.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

// The rows pin down what a point means: alone it starts the cents, even before three digits
// ("1.999" gives 99 paise), while two of them group ("1.000.000" is ten lakh). They also fix that
// zero takes the plural, that scale words match in lower case only, and that a sign without an
// amount is refused.
constexpr Case kMoney[] = {
    {"\u20B9500", "paanch sau rupaye"},
    {"Rs500", "paanch sau rupaye"},
    {"Rs. 500", "paanch sau rupaye"},
    {"500\u20B9", "paanch sau rupaye"},
    {"500 INR", "paanch sau rupaye"},
    {"\u20B91", "ek rupaya"},
    {"Rs. 2.50", "do rupaye aur pachaas paise"},
    {"\u20B92.5", "do rupaye aur pachaas paise"},
    {"\u20B90.01", "ek paisa"},
    {"\u20B90", "shunya rupaye"},
    {"\u20B91,50,000", "ek lakh pachaas hazaar rupaye"},
    {"\u20B91,50,000.50", "ek lakh pachaas hazaar rupaye aur pachaas paise"},
    {"\u20B95 lakh", "paanch lakh rupaye"},
    {"\u20B91.5 crore", "ek dashmlav paanch crore rupaye"},
    {"\u20B92 hazaar", "do hazaar rupaye"},
    {"$10", "das dollar"},
    {"$1.50", "ek dollar aur pachaas cents"},
    {"$1,000", "ek hazaar dollar"},
    {"\u20AC2", "do euro"},
    {"2 EUR", "do euro"},
    {"2\u20AC", "do euro"},
    {"\u00A31.01", "ek pound aur ek penny"},
    {"\u00A5100", "ek sau yen"},
    {"\u20B9", nothing},
    {"Rs", nothing},
    {"Rs.", nothing},
    {"500 rupees", nothing},
    {"\u20B91.000.000", "das lakh rupaye"},
    {"\u20B9.5", "pachaas paise"},
    {"\u20B9.", nothing},
    {"\u20B91.999", "ek rupaya aur ninyaanbe paise"},
    {"abc5\u20B9", nothing},               // changed: "abc" would be left unread
    {"abc,12 EUR", nothing},               // changed: likewise
    {"5 lakh \u20B9", "paanch lakh rupaye"},  // changed: the scale word is read, not dropped
    {"\u20B91.000.000 lakh", nothing},     // the scale word would be left unread
    {"\u20B91,000.5 lakh", nothing},
    {"\u20B9. lakh", nothing},
    {"\u20B95 Lakh", nothing},
    {"\u20B92. 50", nothing},
    {"\u20B999999999999999999999", nothing},
};

TEST(HindiMoney, Examples) { expect_cases(money::parse, kMoney); }

TEST(HindiMoney, WholeToken) {
    expect_whole_tokens(money::parse, kMoney);
    // The three calls cover a sign before the number, a code after it, and a sign with a scale
    // word, which take different paths through the rule.
    expect_no_glued_numbers(money::parse, "\u20B9");
    expect_no_glued_numbers(money::parse, "", " INR");
    expect_no_glued_numbers(money::parse, "\u20B9", " lakh");
}

// A comma has two readings here: in "1,5 kg" it is the decimal mark, in "1,000 m" it groups
// thousands. "5m" is refused although "5km" is read, so a metre sign has to stand apart from its
// number. Case counts too, which is why "5 KM" gives nothing.
constexpr Case kMeasure[] = {
    {"5 km", "paanch kilometre"},
    {"5km", "paanch kilometre"},
    {"1 km", "ek kilometre"},
    {"1 h", "ek ghanta"},
    {"2 h", "do ghante"},
    {"1.5 h", "ek dashmlav paanch ghante"},
    {"5m", nothing},
    {"-1 \u00B0C", "rhin ek digri selsiyas"},
    {"1.5 kg", "ek dashmlav paanch kilogram"},
    {"1,5 kg", "ek dashmlav paanch kilogram"},
    {"50%", "pachaas pratishat"},
    {"60 km/h", "saath kilometre prati ghanta"},
    {"5 KM", nothing},
    {"km", nothing},
    {"1,000 m", "ek hazaar metre"},  // changed: "," groups the thousands
    {"1 000 m", "ek hazaar metre"},
    {"ab5 km", nothing},  // changed: "ab" would be left unread
    {"5. km", nothing},
    {"99999999999999999999 m", nothing},
};

TEST(HindiMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

TEST(HindiMeasure, WholeToken) {
    expect_whole_tokens(measure::parse, kMeasure);
    // The unit keeps its blank, so only the number part is under test.
    expect_no_glued_numbers(measure::parse, "", " km");
}

}  // namespace
}  // namespace lexwright::tn::hi
