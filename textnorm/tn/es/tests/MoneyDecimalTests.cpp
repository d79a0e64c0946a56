/*
 * Checks the money and decimal rules together with the number-word helpers they lean on. Tables of
 * written and spoken forms drive the rule tests, while amount_words, shorten_before_noun and
 * digit_words are called directly with chosen values.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kMoney[] = {
    {"$12,50", "doce dolares con cincuenta centavos"},
    {"$1", "un dolar"},
    {"\u20AC21", "veintiun euros"},
    {"\u20AC31", "treinta y un euros"},
    {"\u00A31", "una libra"},
    {"\u00A321", "veintiuna libras"}, {"\u00A3200", "doscientas libras"},
    {"\u00A5300", "trescientos yenes"},
    {"$0,01", "un centavo"},
    {"$0,5", "cincuenta centavos"},
    {"$0,21", "veintiun centavos"},
    {"\u20AC0", "cero euros"},
    {"$1.234,56", "mil doscientos treinta y cuatro dolares con cincuenta y seis centavos"},
    {"$1.234.567", "un millon doscientos treinta y cuatro mil quinientos sesenta y siete dolares"},
    {"5 \u20AC", "cinco euros"},
    {"5EUR", "cinco euros"},
    {"12 EUR", "doce euros"},
    {"12,5 \u20AC", "doce euros con cincuenta centimos"},
    {"$2,5 millones", "dos coma cinco millones de dolares"},
    {"\u20AC3 mil millones", "tres mil millones de euros"},
    {"$5 mil", "cinco mil de dolares"},
    {"$1 millon", "uno millon de dolares"},
    {"$12,999", "doce dolares con noventa y nueve centavos"},
    {"5 eur", nothing},
    {"$", nothing},
    {"EUR", nothing},
    {"$abc", nothing},
    {"US$5", nothing},
    {"5$", nothing},
    {"$5 dolares", nothing},
    {"$-5", nothing},
    {"$99999999999999999999", nothing},
    {"\u20AC,", nothing},  // a decimal mark alone is no amount
    {", EUR", nothing},
    // Mended: the amount before a trailing sign is read like one after a leading sign, scale
    // word and all, where it was read from its digits alone ("cinco euros").
    {"5 millones \u20AC", "cinco millones de euros"},
    {"5 abc \u20AC", nothing},
    // Mended: "." groups thousands; "$1.234" was read as one dollar and 23 cents.
    {"$1.234", "mil doscientos treinta y cuatro dolares"},
    {"$1.5", "un dolar con cincuenta centavos"},
};

TEST(SpanishMoney, Examples) { expect_cases(money::parse, kMoney); }

TEST(SpanishMoney, WholeToken) {
    expect_whole_tokens(money::parse, kMoney);
    // Glued numbers are tried on both sides of a sign, since "$" leads its amount and the euro
    // sign may trail it.
    expect_no_glued_numbers(money::parse, "$");
    expect_no_glued_numbers(money::parse, "", " \u20AC");
}

TEST(SpanishMoney, AmountWords) {
    // Currencies are picked by position, so a change in the order of CURRENCIES breaks these
    // lines.
    const auto& euro = money::CURRENCIES[1];
    const auto& pound = money::CURRENCIES[2];
    EXPECT_EQ(money::amount_words(0, 1, euro), "un centimo");
    EXPECT_EQ(money::amount_words(1, 1, pound), "una libra con un penique");
    // The arguments are whole units, hundredths and currency: 101 and 31 are each shortened before
    // their own noun.
    EXPECT_EQ(money::amount_words(101, 31, euro), "ciento un euros con treinta y un centimos");
}

TEST(SpanishNumberWords, ShortenBeforeNoun) {
    // Only a final "uno" is shortened: "veintiuno mil" ends in "mil" and stays as it is. Empty
    // words stay empty.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"uno", "un"}, {"treinta y uno", "treinta y un"}, {"ciento uno", "ciento un"},
        {"veintiuno", "veintiun"}, {"veintiuno mil", "veintiuno mil"}, {"dos", "dos"}, {"", ""}};
    for (const auto& [words, shortened] : cases) EXPECT_EQ(shorten_before_noun(std::string(words)), shortened) << words;
    // Characters other than digits are skipped. The parentheses around the vector keep the commas
    // in its braces from splitting the macro's arguments.
    EXPECT_EQ(digit_words("1a0-9"), (std::vector<std::string_view>{"uno", "cero", "nueve"}));
    EXPECT_TRUE(digit_words("abc").empty());
}

// Digits after the mark are said one by one, zeros included. The two marks differ before three
// digits: "1,000" is a decimal with three zeros, while "1.000" is a thousand and refused. A
// missing whole part is read as "cero", but a missing fraction, as in "5,", is turned down.
constexpr Case kDecimal[] = {
    {"3,14", "tres coma uno cuatro"},
    {"3.14", "tres coma uno cuatro"},
    {",5", "cero coma cinco"},
    {"-2,75", "menos dos coma siete cinco"},
    {"1,000", "uno coma cero cero cero"},
    {"2,5 millones", "dos coma cinco millones"},
    {"1,5mil", "uno coma cinco mil"},
    {"2,5 mil millones", "dos coma cinco mil millones"},
    {"1,2,3", nothing},
    {"5,", nothing},
    {"12", nothing},
    {"+1,5", nothing},
    {"1,5 millones de", nothing},
    {"99999999999999999999,5", nothing},
    // Mended: "." groups thousands before a decimal comma, and a thousand is no decimal.
    {"1.000,5", "mil coma cinco"},
    {"1.000", nothing},
};

TEST(SpanishDecimal, Examples) { expect_cases(decimal::parse, kDecimal); }

TEST(SpanishDecimal, WholeToken) {
    expect_whole_tokens(decimal::parse, kDecimal);
    expect_no_glued_numbers(decimal::parse, "", ",5");
}

}  // namespace
}  // namespace lexwright::tn::es
