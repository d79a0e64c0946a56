/*
 * Checks ordinals such as 21st and fractions such as 3/4 or 1 1/2, each through a table of inputs
 * and expected words. The helper that turns cardinal words into ordinal ones is also called
 * directly. Both parsers refuse numbers above the signed 64-bit range, but they treat suffixes
 * differently: an ordinal's suffix affects how its number is read, while a fraction accepts one
 * that doesn't fit.
 */
#include "textnorm/tn/en/Fraction.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

TEST(EnglishOrdinal, Examples) {
    // A suffix that doesn't suit the number is still read, as letters after it: 11st gives eleven
    // st. With three digits the number is then spelled digit by digit, so 101th becomes one zero
    // one th. Capital suffixes are refused, though the fraction rule accepts 5/16TH.
    const Case cases[] = {
        {"1st", "first"},
        {"2nd", "second"},
        {"3rd", "third"},
        {"4th", "fourth"},
        {"11th", "eleventh"},
        {"12th", "twelfth"},
        {"21st", "twenty first"},
        {"100th", "one hundredth"},
        {"101st", "one hundred first"},
        {"111th", "one hundred eleventh"},
        {"1,000th", "one thousandth"},
        {"0th", "zeroth"},
        {"2th", "two th"},
        {"11st", "eleven st"},
        {"101th", "one zero one th"},
        {"13th", "thirteenth"},
        {"13rd", "thirteen rd"},
        {"1000000th", "one millionth"},
        {"1000001st", "one million first"},
        {"112nd", "one one two nd"},
        {"00th", "zeroth"},
        {"1000000000000000th", "one quadrillionth"},
        {"1ST", nothing},
        {"1St", nothing},
        {"first", nothing},
        {"th", nothing},
        {"-1st", nothing},
        {"1.5th", nothing},
        {"1 st", nothing},
        {"9223372036854775808th", nothing},
        {"1", nothing},
        {"", nothing},
    };
    expect_cases(ordinal::parse, cases);
}

TEST(EnglishOrdinal, CardinalWordsToOrdinal) {
    // Just the last word changes, so a long number keeps its earlier words. Empty or blank text
    // has no word to change and comes back as it was.
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("twenty two"), "twenty second");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("one hundred"), "one hundredth");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("one thousand one"), "one thousand first");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("zero"), "zeroth");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("five quintillion"), "five quintillionth");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal(""), "");
    EXPECT_EQ(ordinal::cardinal_words_to_ordinal("  "), "  ");
    EXPECT_EQ(ordinal::number_to_ordinal_words(-4), "minus fourth");
}

TEST(EnglishFraction, Examples) {
    // A numerator other than one makes the lower part plural, as in two halves. Some pairs are
    // read as two plain numbers, such as 24/7 and 10/3, but a suffix brings back the ordinal:
    // 7/22nd ends in twenty seconds. Such a plain pair can't follow a whole number, so 3 24/7 is
    // refused. A half after a whole number becomes and a half, while a quarter keeps its one. One
    // blank on each side of the slash is accepted, two are not.
    const Case cases[] = {
        {"1/2", "one half"},
        {"1/3", "one third"},
        {"2/3", "two thirds"},
        {"1/4", "one quarter"},
        {"3/4", "three quarters"},
        {"1/5", "one fifth"},
        {"5/8", "five eighths"},
        {"7/22", "seven twenty two"},
        {"24/7", "twenty four seven"},
        {"9/11", "nine eleven"},
        {"10/3", "ten three"},
        {"7/22nd", "seven twenty seconds"},
        {"999/1000", "nine hundred ninety nine one thousandths"},
        {"3 24/7", nothing},
        {"1/100", "one one hundredth"},
        {"3/1", "three over one"},
        {"1/4th", "one quarter"},
        {"5/16TH", "five sixteenths"},
        {"1 / 2", "one half"},
        {"1 1/2", "one and a half"},
        {"2 1/4", "two and one quarter"},
        {"3 2/3", "three and two thirds"},
        {"-1 1/2", "minus one and a half"},
        {"3/0", "three zero"},
        {"1/0", "one zero"},
        {"1/-4", "one minus four"},
        {"2/-4", "two minus four"},
        {"1 2/1", "one and two over one"},
        {"2/2", "two halves"},
        {"3/4st", "three quarters"},
        {"+1/+2", "one half"},
        {"1  /  2", nothing},
        {"1/2/3", nothing},
        {"1/2\u20AC", nothing},
        {"1/\u00BD", nothing},
        {"12", nothing},
        {"/2", nothing},
        {"-/2", nothing},
        {"1/", nothing},
        {"a 1/2", nothing},
        {"1/9223372036854775808", nothing},
        {"", nothing},
    };
    expect_cases(fraction::parse, cases);
}

}  // namespace
}  // namespace lexwright::tn::en::testing
