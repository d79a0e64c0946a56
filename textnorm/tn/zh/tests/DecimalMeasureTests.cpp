/*
 * Checks how decimals and numbers with a unit are read aloud in Mandarin. Both tables pair a
 * written form with its reading, or with nothing where the rule must decline, and each table
 * serves the Examples and the WholeToken test of its rule, so a new row enters both. The last test
 * goes to the unit table and its matcher directly.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// The whole part is read as a number and the fraction digit by digit, trailing zeros kept: "12.30"
// gives "shi er", "dian", "san ling". A missing whole part is read as "ling", but a missing
// fraction, as in "5.", is refused.
constexpr Case kDecimal[] = {
    {"3.14", "san dian yi si"},
    {"0.05", "ling dian ling wu"},
    {"-2.5", "fu er dian wu"},
    {".5", "ling dian wu"},
    {"12.30", "shi er dian san ling"},
    {"1.5 yi", "yi dian wu yi"},
    {"2.35wan", "er dian san wu wan"},
    {"2.50", "er dian wu ling"},
    {"-0.5", "fu ling dian wu"},
    {"-.5", "fu ling dian wu"},
    {"3.5yi", "san dian wu yi"},
    {"3.5 yi", "san dian wu yi"},
    {"5.", nothing},
    {".", nothing},
    {"1.2.3", nothing},
    {"1,5", nothing},
    {"yi", nothing},
    {"wan", nothing},
    {"3.5YI", nothing},
    {"+1.5", nothing},
    {"--1.5", nothing},
    {"99999999999999999999.5", nothing},
};

TEST(MandarinDecimal, Examples) { expect_cases(decimal::parse, kDecimal); }

TEST(MandarinDecimal, WholeToken) {
    expect_whole_tokens(decimal::parse, kDecimal);
    expect_refused_with_suffix(decimal::parse, kDecimal, "\u3067\u3059");
    expect_refused_with_suffix(decimal::parse, kDecimal, "\u5F00\u4F1A");
    expect_no_glued_numbers(decimal::parse, "", ".5");
}

// A percentage puts its fixed words before the number and the sign before both: "-1.5%" gives
// "fu", "bai fen zhi", "yi dian wu". A space may group thousands here, while a comma is refused
// and a point is always decimal, so "1.000 km" keeps its three zeros.
constexpr Case kMeasure[] = {
    {"5 km", "wu gongli"},
    {"5km", "wu gongli"},
    {"3.5kg", "san dian wu gongjin"},
    {"-10\u00B0C", "fu shi sheshidu"},
    {"100 km/h", "yi bai gongli mei xiaoshi"},
    {"2 GB", "er jizi jie"},
    {"50%", "bai fen zhi wu shi"},
    {"-1.5%", "fu bai fen zhi yi dian wu"},
    {"0.5 l", "ling dian wu sheng"},
    {".5 kg", "ling dian wu gongjin"},
    {"5m", nothing},
    {"5 m", "wu mi"},
    {"5mm", "wu haomi"},
    {"5 mi", "wu yingli"},
    {"10 kHz", "shi qianhezi"},
    {"km", nothing},
    {"1,000 km", nothing},
    {"1.000 km", "yi dian ling ling ling gongli"},
    {"5 KM", nothing},
    {"5 L", "wu sheng"},
    {"5 l", "wu sheng"},
    {"%", nothing},
    {"5 %", "bai fen zhi wu"},
    {".5%", nothing},
    {"1,5%", nothing},
    {"-5 kg", "fu wu gongjin"},
    {"- 5 kg", "fu wu gongjin"},
    {"1 000 kg", "yi qian gongjin"},
    {"5. km", nothing},
    {"99999999999999999999 km", nothing},
    // Mended: every character of the number part but its digits and separators was dropped.
    {"approx 5 kg", nothing},
};

TEST(MandarinMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

TEST(MandarinMeasure, WholeToken) {
    expect_whole_tokens(measure::parse, kMeasure);
    expect_refused_with_suffix(measure::parse, kMeasure, "\u3067\u3059");
    expect_refused_with_suffix(measure::parse, kMeasure, "\u5F00\u4F1A");
    expect_no_glued_numbers(measure::parse, "", " kg");
    expect_no_glued_numbers(measure::parse, "", "%");
}

TEST(MandarinMeasure, UnitTable) {
    expect_unique_keys(measure::UNITS, 34);
    EXPECT_TRUE(measure::unit_matches("5 m", "m"));
    // "m" matches only after a space, whereas "km" may touch the number.
    EXPECT_FALSE(measure::unit_matches("5m", "m"));
    EXPECT_TRUE(measure::unit_matches("5km", "km"));
    // The unit has to be the whole "km/h"; a plain test of the text's ending would accept "h"
    // here.
    EXPECT_FALSE(measure::unit_matches("5 km/h", "h"));
}

}  // namespace
}  // namespace lexwright::tn::zh
