/*
 * Checks the English cardinal and decimal readers against tables of written and spoken forms,
 * where `nothing` marks a text the reader must turn down. Many cases differ from another in one
 * detail, such as a comma, a sign or a leading zero, that changes the reading.
 */
#include <algorithm>

#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

// "And" follows a hundred in the last group: 101 is "one hundred and one", but 1,001 is "one
// thousand one".
TEST(EnglishCardinal, Examples) {
    // Leading zeros make a plain run be spelled ("0042"), but with a comma or a sign the value
    // counts ("0,042", "-007"). The commas need not mark thousands, so "1,2,3" reads as 123.
    const Case cases[] = {
        {"0", "zero"},
        {"7", "seven"},
        {"42", "forty two"},
        {"1234", "one thousand two hundred and thirty four"},
        {"2024", "two thousand twenty four"},
        {"12345", "twelve thousand three hundred and forty five"},
        {"50000", "fifty thousand"},
        {"12,345", "twelve thousand three hundred and forty five"},
        {"1,000,000", "one million"},
        {"0042", "zero zero four two"},
        {"0,042", "forty two"},
        {"-12345", "minus twelve thousand three hundred and forty five"},
        {"-007", "minus seven"},
        {"-0", "minus zero"},
        {" 42 ", "forty two"},
        {"00", "zero zero"},
        {"99999", "ninety nine thousand nine hundred and ninety nine"},
        // Past the number words, digit by digit.
        {"10000000000000000000000", "one zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero"},
        {"99,999", "ninety nine thousand nine hundred and ninety nine"},
        {"100", "one hundred"},
        {"101", "one hundred and one"},
        {"1,001", "one thousand one"},
        {"1,2,3", "one hundred and twenty three"},
        {"", nothing},
        {" \u3000 ", nothing},
        {"+5", nothing},
        {"4 2", nothing},
        {"1.5", nothing},
        {"1_000", nothing},
        {"\u0663", nothing},
        {"-", nothing},
        {",", nothing},
        {"--5", nothing},
    };
    expect_cases(cardinal::parse, cases);
}

// Numbers past the English scales, written with commas or a sign, have no reading: nothing, and
// never a read past the word tables.
TEST(EnglishCardinal, ValuesPastTheScalesGiveNothing) {
    // The highest scale is the quintillion, and its count may go up to 1999, said as "nineteen
    // hundred ninety nine"; 2000 quintillion is the first value turned down. The two values
    // starting with 340 are 2 to the power of 128 less one and that power itself, the edge of an
    // unsigned 128-bit integer.
    const Case cases[] = {
        {"1,999,999,999,999,999,999,999", "nineteen hundred ninety nine quintillion nine hundred ninety nine "
                                          "quadrillion nine hundred ninety nine trillion nine hundred ninety "
                                          "nine billion nine hundred ninety nine million nine hundred ninety "
                                          "nine thousand nine hundred and ninety nine"},
        {"2,000,000,000,000,000,000,000", nothing},
        {"-99999999999999999999999", nothing},
        {"340,282,366,920,938,463,463,374,607,431,768,211,455", nothing},
        {"340,282,366,920,938,463,463,374,607,431,768,211,456", nothing},
        {"1,234,567,890,123,456,789,012,345,678,901,234", nothing},
    };
    expect_cases(cardinal::parse, cases);
    const std::string forty(40, '7');
    const auto spoken = cardinal::parse(forty);
    // Stops the test on no result, since the next line reads through `spoken`.
    ASSERT_TRUE(spoken);
    EXPECT_EQ(std::count(spoken->begin(), spoken->end(), ' '), 39);
}

// A whole number with neither a point nor a scale is not a decimal here, so "42" gives nothing.
TEST(EnglishDecimal, Examples) {
    // The whole part goes by value ("007.5" is "seven point five") and must fit a signed 64-bit
    // integer, whose largest value is 9223372036854775807; the fraction is said digit by digit and
    // keeps its zeros. "5million" may be joined, but "K" needs a blank before it, and "Million"
    // with a capital is no match.
    const Case cases[] = {
        {"3.14", "three point one four"},
        {"0.5", "zero point five"},
        {".5", "point five"},
        {"-.25", "minus point two five"},
        {"-2.05", "minus two point zero five"},
        {"101.1", "one hundred one point one"},
        {"1.5 million", "one point five million"},
        {"5million", "five million"},
        {"-5 billion", "minus five billion"},
        {"2.5 K", "two point five K"},
        {"10 T", "ten T"},
        {"007.5", "seven point five"},
        {"  -0.0  ", "minus zero point zero"},
        {"12.50", "twelve point five zero"},
        {"9223372036854775807.5", "nine quintillion two hundred twenty three quadrillion three hundred seventy "
                                  "two trillion thirty six billion eight hundred fifty four million seven "
                                  "hundred seventy five thousand eight hundred seven point five"},
        {"9223372036854775808.5", nothing},
        {"10K", nothing},
        {"1.5K", nothing},
        {"1.5 Million", nothing},
        {"thousand", nothing},
        {"1.2.3", nothing},
        {"1,000.5", nothing},
        {"+1.5", nothing},
        {"5.", nothing},
        {"42", nothing},
        {"- million", nothing},
        {"", nothing},
    };
    expect_cases(decimal::parse, cases);
}

}  // namespace
}  // namespace lexwright::tn::en::testing
