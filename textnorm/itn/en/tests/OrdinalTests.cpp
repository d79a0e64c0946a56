/*
 * Checks that ordinal::parse turns a spoken ordinal into digits with the right suffix, and that
 * ordinal_suffix picks that suffix from a number. The whole text must be one well-formed ordinal,
 * so empty text, a plain cardinal or extra words give nothing.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishOrdinal, ReadsSpokenOrdinals) {
    // A scale ordinal multiplies what comes before it: "twenty five hundredth" is 25 x 100 = 2500,
    // and "hundredth" alone counts as one hundred. An ending may only fill a place still open, so
    // "twenty first" is 21, but "twenty eleventh" and "ten first" are refused instead of being
    // added up to 31 and 11.
    const TextCase cases[] = {
        {"first", "1st"},
        {"second", "2nd"},
        {"third", "3rd"},
        {"fourth", "4th"},
        {"zeroth", "0th"},
        {"eleventh", "11th"},
        {"twelfth", "12th"},
        {"thirteenth", "13th"},
        {"one hundred twelfth", "112th"},
        {"twenty first", "21st"},
        {"one hundred and first", "101st"},
        {"ninety second", "92nd"},
        {"hundredth", "100th"},
        {"one hundredth", "100th"},
        {"two thousandth", "2000th"},
        {"three millionth", "3000000th"},
        {"twenty five hundredth", "2500th"},
        {"one hundred eleventh", "111th"},
        {"one hundred twentieth", "120th"},
        {"twenty eleventh", nothing},
        {"ten first", nothing},
        {"one hundred ten third", nothing},
        {"twenty twentieth", nothing},
        {"one two third", nothing},
        {"twenty", nothing},
        {"first place", nothing},
        {"Twenty First", "21st"},
        {"", nothing},
        {"  ", nothing},
        {"apple first", nothing},
    };
    testing::expect_cases(ordinal::parse, cases);
}

// Endings 11, 12 and 13 take "th" before the last digit is looked at: 111 gives "th", although 101
// gives "st".
TEST(EnglishOrdinal, SuffixFollowsTheLastTwoDigits) {
    EXPECT_EQ(ordinal::ordinal_suffix(111), "th");
    EXPECT_EQ(ordinal::ordinal_suffix(1012), "th");
    EXPECT_EQ(ordinal::ordinal_suffix(113), "th");
    EXPECT_EQ(ordinal::ordinal_suffix(101), "st");
    EXPECT_EQ(ordinal::ordinal_suffix(22), "nd");
    EXPECT_EQ(ordinal::ordinal_suffix(1003), "rd");
}

// A product or sum beyond 64 bits gives nothing instead of wrapping around.
TEST(EnglishOrdinal, ValuesBeyondSixtyFourBitsGiveNothing) {
    // Ten billion times a billion is 10^19, past the signed maximum of 9223372036854775807, while
    // nine billion times a billion is 9 x 10^18 and fits. "nine quintillion first" shows that
    // adding 1 near the limit stays exact.
    const TextCase cases[] = {
        {"ten billion billionth", nothing},
        {"nine quintillion billionth", nothing},
        {"nine hundred quintillion first", nothing},
        {"nine quintillion first", "9000000000000000001st"},
        {"nine billion billionth", "9000000000000000000th"},
    };
    testing::expect_cases(ordinal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
