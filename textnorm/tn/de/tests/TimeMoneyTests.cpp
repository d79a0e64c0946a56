/*
 * Pins the German time and money rules with a table each, pairing a token with its spoken form or
 * with nothing for a refusal. Both tables run as plain examples and again in the whole-token test,
 * and the money helpers are also called directly for cases such as the singular of the small coin.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

// The word before a score keeps its own capital in the answer. "kam 2:1" is refused because the
// word is not in the list, although "2:1" follows it.
constexpr Case kTime[] = {
    // A score after the words that show one.
    {"endete 2:1", "endete zwei zu eins"},
    {"Spiel 0:0", "Spiel null zu null"},
    {"steht 10:12", "steht zehn zu zwoelf"},
    {"Ergebnis 3:05", "Ergebnis drei zu fuenf"},
    {"gewann 100:1", nothing},
    {"gewann 6:4, 6:3", "gewann sechs zu vier, sechs zu drei"},
    {"gewann 6:4 6:3", nothing},
    {"kam 2:1", nothing},
    {"8:15", "acht uhr fuenfzehn"},
    {"8:15 Uhr", "acht uhr fuenfzehn"},
    {"8:15 uhr", "acht uhr fuenfzehn"},
    {"08:05", "acht uhr fuenf"},
    {"0:00", "mitternacht"},
    {"00:00", "mitternacht"},
    {"0:30", "null uhr dreissig"},
    {"12:00", "mittag"},
    {"12:30", "zwoelf uhr dreissig"},
    {"1:00", "eins uhr"},
    {"13:45", "dreizehn uhr fuenfundvierzig"},
    {"24:00", nothing},
    {"8:60", nothing},
    {"8 Uhr", "acht uhr"},
    {"8 UHR 30", "acht uhr dreissig"},
    {"0 uhr", "mitternacht"},
    {"8uhr", nothing},
    {"8:15:30", nothing},
    {"8 : 15", "acht uhr fuenfzehn"},
};

TEST(GermanTime, Examples) { expect_cases(time::parse, kTime); }

constexpr Case kMoney[] = {
    {"5 \u20AC", "fuenf euro"},
    {"5\u20AC", "fuenf euro"},
    {"5 EUR", "fuenf euro"},
    {"\u20AC5", "fuenf euro"},
    {"1 \u20AC", "ein euro"},
    {"2,50 \u20AC", "zwei euro und fuenfzig cent"},
    {"2,5 \u20AC", "zwei euro und fuenfzig cent"},
    {"0,99 \u20AC", "neunundneunzig cent"},
    {"0,01 \u20AC", "eins cent"},
    {"0 \u20AC", "null euro"},
    {"1.000,50 \u20AC", "eintausend euro und fuenfzig cent"},
    {"1.000.000 \u20AC", "eine million euro"},
    {"1.000 \u20AC", "eintausend euro"},  // a thousand euros, not one
    {"$1.50", "ein dollar und fuenfzig cent"},
    {"\u00A32,50", "zwei pfund und fuenfzig pence"},
    {"\u00A5100", "einhundert yen"},
    {"\u20AC5 millionen", "fuenf millionen euro"},
    {"\u20AC1,5 milliarden", "eins komma fuenf milliarden euro"},
    {"5 millionen \u20AC", "fuenf millionen euro"},  // the scale word is read, not dropped
    {"5 $", nothing},
    {"5 dollar", nothing},
    {"$", nothing},
    {"\u20AC", nothing},
    {"\u20AC,", nothing},  // a decimal mark alone is no amount
    {", EUR", nothing},
    {"abc,12 \u20AC", nothing},  // the word before the amount would be lost
    {"5,-3 \u20AC", nothing},
    {"\u20AC1,999", "ein euro und neunundneunzig cent"},
    {"\u20AC1,5\u00E9", nothing},
    {"99999999999999999999 \u20AC", nothing},
};

TEST(GermanMoney, Examples) { expect_cases(money::parse, kMoney); }

TEST(GermanMoney, SpeakAmount) {
    // Index 2 has to stay the pound: the expected words depend on the order of CURRENCIES.
    const auto& pound = money::CURRENCIES[2];
    // One of the small coin is "penny", where fifty in the table above are "pence".
    EXPECT_EQ(money::speak_amount(1, 1, pound), "ein pfund und eins penny");
    EXPECT_EQ(money::speak_amount(0, 1, pound), "eins penny");
    EXPECT_EQ(money::read_amount("", pound), std::nullopt);
}

TEST(GermanTimeMoney, WholeToken) {
    expect_whole_tokens(time::parse, kTime);
    expect_whole_tokens(money::parse, kMoney);
    // The euro sign is passed once as the leading and once as the trailing text, since an amount
    // may have it on either side.
    expect_no_glued_numbers(money::parse, "\u20AC");
    expect_no_glued_numbers(money::parse, "", " \u20AC");
}

}  // namespace
}  // namespace lexwright::tn::de
