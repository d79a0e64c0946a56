/*
 * Compares whole strings from decimalText and fixedDecimalText with expected text. The first picks
 * the number of digits itself, for doubles and floats alike, while the second rounds to a
 * requested count of decimals. Both are also given zero, nan and an infinity.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Vocalith/foundation/DecimalText.h"

using vocalith::decimalText;

// The table fixes where exponent form begins: 0.0001 stays plain but 0.00001 becomes "1e-05", and
// 1e15 is written out while 1e17 is not. Whole numbers in plain form keep a ".0", and negative
// zero keeps its sign.
TEST(DecimalText, DoublesReadLikeTheirShortestForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},       {-1.0, "-1.0"},    {0.0, "0.0"},        {-0.0, "-0.0"},  {0.07, "0.07"},
        {0.1, "0.1"},       {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"}, {123.456, "123.456"},
        {1e15, "1000000000000000.0"}, {1e17, "1e+17"}, {12345678.0, "12345678.0"}, {nan, "nan"},
        {inf, "inf"},       {-inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalText(c.value), c.text) << c.text;
}

TEST(DecimalText, FloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(decimalText(0.6f), "0.6");  // not 0.6000000238418579
    EXPECT_EQ(decimalText(1.2f), "1.2");
    EXPECT_EQ(decimalText(-0.5f), "-0.5");
    EXPECT_EQ(decimalText(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(DecimalText, FixedDigitsAreRoundedAndNeverCut) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int decimals;
        std::string text;
    } cases[] = {
        {3.14159, 3, "3.142"}, {-0.5, 2, "-0.50"}, {1234.5678, 0, "1235"}, {0.125, 2, "0.12"},  // nearest even
        {2.675, 2, "2.67"},  // the double just below 2.675
        {0.0, 1, "0.0"},       {std::numeric_limits<double>::quiet_NaN(), 2, "nan"}, {-inf, 1, "-inf"},
        {1.5, -1, "2"},
    };
    // A negative count of decimals still gives a whole number: 1.5 with -1 reads "2".
    for (const auto& c : cases) EXPECT_EQ(vocalith::fixedDecimalText(c.value, c.decimals), c.text) << c.text;
    // Large magnitudes keep every digit (a fixed 64-byte buffer would cut them).
    const std::string large = vocalith::fixedDecimalText(1e300, 3);
    // 1e300 has 301 digits before the point; the point and three zeros add the other 4.
    EXPECT_EQ(large.size(), 301u + 4u);
    EXPECT_EQ(large.substr(large.size() - 4), ".000");
}
