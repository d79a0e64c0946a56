/*
 * Checks the Hindi decimal and ordinal rules against tables of inputs and expected words, where
 * "nothing" marks text the rule must refuse. Each table serves two tests, one for the exact
 * answers and one for the whole-token check.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

// Fraction digits are read one by one, so "1.50" keeps its final "shunya". A scale word may touch
// the number, but "lakhs" is refused, as are a plus sign and grouping commas.
constexpr Case kDecimal[] = {
    {"12.5", "baarah dashmlav paanch"},
    {"0.25", "shunya dashmlav do paanch"},
    {".5", "shunya dashmlav paanch"},
    {"-3.75", "rhin teen dashmlav saat paanch"},
    {"-.5", "rhin shunya dashmlav paanch"},
    {"1.50", "ek dashmlav paanch shunya"},
    {"2.5 crore", "do dashmlav paanch crore"},
    {"1.5lakh", "ek dashmlav paanch lakh"},
    {"3.2 hazaar", "teen dashmlav do hazaar"},
    {"12", nothing},
    {"1.2.3", nothing},
    {"5.", nothing},
    {"1,000.5", nothing},
    {"1.5 lakhs", nothing},
    {"crore", nothing},
    {"+1.5", nothing},
    {"1,5", nothing},
    {"--1.5", nothing},
    {"99999999999999999999.5", nothing},
};

TEST(HindiDecimal, Examples) { expect_cases(decimal::parse, kDecimal); }

TEST(HindiDecimal, WholeToken) {
    expect_whole_tokens(decimal::parse, kDecimal);
    // The ".5" after the number makes these cases decimals.
    expect_no_glued_numbers(decimal::parse, "", ".5");
}

// The rows for 10 and 11 sit on both sides of the switch from table words to the cardinal with
// "vaan". Endings need not suit the digit ("3th" is "teesra"), but they are matched in lower case
// and with no blank before them.
constexpr Case kOrdinal[] = {
    {"1st", "pehla"},
    {"2nd", "doosra"},
    {"4th", "chautha"},
    {"10th", "dasvaan"},
    {"11th", "gyaarahvaan"},
    {"21st", "ikkeesvaan"},
    {"100th", "ek sauvaan"},
    {"5vaan", "paanchvaan"},
    {"7veen", "saatvaan"},
    {"3th", "teesra"},
    {"0th", nothing},
    {"th", nothing},
    {"vaan", nothing},
    {"-1st", nothing},
    {"1 st", nothing},
    {"1ST", nothing},
    {"first", nothing},
    {"1stvaan", nothing},
    {"99999999999999999999th", nothing},
};

TEST(HindiOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }

TEST(HindiOrdinal, WholeToken) { expect_whole_tokens(ordinal::parse, kOrdinal); }

}  // namespace
}  // namespace lexwright::tn::hi
