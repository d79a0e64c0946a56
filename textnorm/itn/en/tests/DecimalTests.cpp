/*
 * Checks that decimal::parse turns spoken decimals and scaled numbers into digits, and that it
 * refuses text with neither a point nor a scale word. The tables move from plain forms to the
 * grouping of words after the point, the spelling of the scale word and the 64-bit limit.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishDecimal, ReadsSpokenDecimals) {
    // The scale word stays a word, so "two thousand" becomes "2 thousand" here although the date
    // reader gives "2000" for it. "minus two" is refused because a sign alone does not make a
    // decimal, and a missing integer part is left empty: ".5", not "0.5".
    const TextCase cases[] = {
        {"point five", ".5"},
        {"zero point five", "0.5"},
        {"minus point five", "-.5"},
        {"one point two five", "1.25"},
        {"three point one four one five nine", "3.14159"},
        {"one point oh five", "1.05"},
        {"negative two point five", "-2.5"},
        {"minus two", nothing},
        {"one point five billion", "1.5 billion"},
        {"point five million", ".5 million"},
        {"five million", "5 million"},
        {"two thousand", "2 thousand"},
        {"Five Million", "5 Million"},
        {"thousand", nothing},
        {"two thousand five hundred", nothing},
        {"one point five and", nothing},
        {"one point", nothing},
        {"  One Point Five  ", "1.5"},
    };
    testing::expect_cases(decimal::parse, cases);
}

// A tens word directly followed by a units word after "point" is one two-digit group; every
// other word is read on its own.
TEST(EnglishDecimal, TensAndUnitsAfterThePointAreOneGroup) {
    // "twenty five" gives the two digits 25, but in "twenty zero" the zero is no units word, so 20
    // is followed by 0 and the result is 1.200.
    const TextCase cases[] = {
        {"one point twenty five", "1.25"},
        {"one point twenty", "1.20"},
        {"one point twenty zero", "1.200"},
        {"one point five twenty five", "1.525"},
        {"one point oh five", "1.05"},
        {"three point one four one five nine", "3.14159"},
        {"one point eleven", "1.11"},
    };
    testing::expect_cases(decimal::parse, cases);
}

// Matching ignores case but the output must copy the input, so "MilLion" comes back unchanged.
TEST(EnglishDecimal, ScaleWordKeepsItsWrittenCharacters) {
    const TextCase cases[] = {
        // "İ" lower-cases to three bytes; the scale word is still cut from the token as written.
        {"İ five MILLION", nothing},
        {"five MilLion", "5 MilLion"},
        {"point five BILLION", ".5 BILLION"},
    };
    testing::expect_cases(decimal::parse, cases);
}

// The limit holds for the integer part, for the words after the point and for a number before a
// scale word, even though that scale is never multiplied out.
TEST(EnglishDecimal, ValuesBeyondSixtyFourBitsGiveNothing) {
    const TextCase cases[] = {
        {"ten quintillion point five", nothing},
        {"one point sextillion", nothing},
        {"ten quintillion million", nothing},
        {"nine quintillion point five", "9000000000000000000.5"},
    };
    testing::expect_cases(decimal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
