/*
 * Pins three German rules that compete for tokens with digits and punctuation: telephone numbers,
 * electronic addresses and decimals. Each has its own table of tokens with a spoken form or
 * nothing, run as plain examples and then again together in the whole-token test. Many refused
 * rows mark the border to another rule, such as "1.000", which is a whole number and no decimal.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

// An unbroken run such as "0301234567" is refused; the digits have to come in groups. Several
// separators in a row make one break, so "030 -- 1234567" has a single comma, while a "+" between
// digits makes none and "030+123" is heard as one group. "12-34-5" has groups but only five digits
// and is refused; "123 4567" with seven is read.
constexpr Case kTelephone[] = {
    {"030 1234567", "null drei null, eins zwei drei vier fuenf sechs sieben"},
    {"(030) 123-4567", "null drei null, eins zwei drei, vier fuenf sechs sieben"},
    {"+49 30 1234567", "plus vier neun, drei null, eins zwei drei vier fuenf sechs sieben"},
    {"0301234567", nothing},
    {"+491234567", nothing},
    {"12-34-5", nothing},
    {"123 4567", "eins zwei drei, vier fuenf sechs sieben"},
    {"030/1234567", nothing},
    {"+49 (0)30 12345678", "plus vier neun, null, drei null, eins zwei drei vier fuenf sechs sieben acht"},
    {"030+123 4567", "null drei null eins zwei drei, vier fuenf sechs sieben"},
    {"030 -- 1234567", "null drei null, eins zwei drei vier fuenf sechs sieben"},
    {"+ 49 30 1234567", "plus vier neun, drei null, eins zwei drei vier fuenf sechs sieben"},
    {"", nothing},
    // A number, for the cardinal rule.
    {"1.000.000", nothing},
    {"-1234567", nothing},
};

TEST(GermanTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(GermanTelephone, DigitWords) {
    // The letter is skipped without leaving a gap, so three characters give two words.
    EXPECT_EQ(telephone::digit_words("0a2"), (std::vector<std::string_view>{"null", "zwei"}));
}

constexpr Case kElectronic[] = {
    {"ab.c@de.f", "a b punkt c at d e punkt f"},
    {"https://www.ab.c/d-e",
     "h t t p s doppelpunkt schraegstrich schraegstrich w w w punkt a b punkt c schraegstrich d bindestrich e"},
    {"www.ab1.c", "w w w punkt a b eins punkt c"},
    {"@ab.c", nothing},
    {"ab@", nothing},
    {"a@b@c", nothing},  // a second "@" would go unspoken
    {"HTTPS://Ab.CD", "h t t p s doppelpunkt schraegstrich schraegstrich a b punkt c d"},
    {"https://", "h t t p s doppelpunkt schraegstrich schraegstrich"},
    {"http://a.b", "h t t p doppelpunkt schraegstrich schraegstrich a punkt b"},
    {"ab.c", nothing},
    {"m\u00FC@ab.c", "m at a b punkt c"},
    {"a..b@c.d", "a punkt  punkt b at c punkt d"},
    {"a_b~c@d.e", "a unterstrich b tilde c at d punkt e"},
    {"ab@c.d efg", nothing},          // an address holds no blank
    {"www.a\u00A0b.c", nothing},      // nor a no-break space
};

TEST(GermanElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

// The whole part is read as a number and the digits after the comma one at a time, so "2,75" is
// "zwei komma sieben fuenf" and "0,50" keeps its last zero. An absent whole part is "null".
// "9223372036854775808,5" is refused because its whole part is one above the largest signed 64-bit
// value.
constexpr Case kDecimal[] = {
    {"3,14", "drei komma eins vier"},
    {"-0,5", "minus null komma fuenf"},
    {"1,5 millionen", "eins komma fuenf millionen"},
    {"2,75 milliarden", "zwei komma sieben fuenf milliarden"},
    {"21,0", "einundzwanzig komma null"},
    {"1,5millionen", "eins komma fuenf millionen"},
    {"0,50", "null komma fuenf null"},
    {"3,5", "drei komma fuenf"},
    {"3.5", nothing},
    {"+3,5", nothing},
    {",5", "null komma fuenf"},
    {"-,5", "minus null komma fuenf"},
    {"1,5 tausend", "eins komma fuenf tausend"},
    {"millionen", nothing},
    {"1,5 Millionen", nothing},
    {"1,2,3", nothing},
    {"1, 5", nothing},
    {"3,", nothing},
    {"1.000,5", "eintausend komma fuenf"},  // a thousand and five tenths: "." groups the thousands
    {"1.000", nothing},                     // a thousand, no decimal
    {"1000000000000000,5", "eine billiarde komma fuenf"},
    {"9223372036854775808,5", nothing},
    {"- 3,5", nothing},
};

TEST(GermanDecimal, Examples) { expect_cases(decimal::parse, kDecimal); }

TEST(GermanRules, WholeToken) {
    expect_whole_tokens(telephone::parse, kTelephone);
    expect_whole_tokens(electronic::parse, kElectronic);
    expect_whole_tokens(decimal::parse, kDecimal);
}

}  // namespace
}  // namespace lexwright::tn::de
