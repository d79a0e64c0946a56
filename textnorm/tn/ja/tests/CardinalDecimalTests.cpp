/*
 * Pins the Japanese cardinal and decimal rules and the digit words. The two rules meet at the
 * comma and the point, so some texts stand in both tables with opposite results: "1.2.3" is a
 * cardinal but no decimal. Both tables are also run through the whole-token checks.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

// Points and commas are dropped wherever they stand between digits, so "1.2.3" is 123, but a blank
// must be followed by three digits: "12 345" is read and "3 4 5" is not. The number of twenty
// nines is beyond 64 bits and refused.
constexpr Case kCardinal[] = {
    // Fractions, the denominator first.
    {"3/4", "yon bun no san"}, {"1/2", "ni bun no ichi"}, {"3/1", nothing}, {"3/", nothing},
    {"-5", "mainasu go"},
    {"-0", "mainasu zero"},
    {"1.2.3", "hyaku ni juu san"},
    {"1,2,3", "hyaku ni juu san"},
    {"12 345", "ichi man ni sen sanbyaku yon juu go"},
    {"-", nothing},
    {"1a", nothing},
    {"99999999999999999999", nothing},
    // Mended: blanks glued separate numbers into one.
    {"3 4 5", nothing},
    {"1, 5", nothing},
};

TEST(JapaneseCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

TEST(JapaneseCardinal, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    // Kana or Han characters written straight after the number must make the rule refuse, as the
    // letter in "1a" does.
    expect_refused_with_suffix(cardinal::parse, kCardinal, "\u3067\u3059");
    expect_refused_with_suffix(cardinal::parse, kCardinal, "\u5F00\u4F1A");
    expect_no_glued_numbers(cardinal::parse);
}

// A missing whole part is spoken as "zero", but a missing fraction, as in "5.", is refused. In
// "1,000.5" the comma groups thousands and the point starts the fraction, which gives "sen ten
// go". Scale words count only in small letters and after a number.
constexpr Case kDecimal[] = {
    {"3.14", "san ten ichi yon"},
    {"0.5", "zero ten go"},
    {".5", "zero ten go"},
    {"-2.5", "mainasu ni ten go"},
    {"3,5", "san ten go"},
    {"1.5man", "ichi ten go man"},
    {"2.5 oku", "ni ten go oku"},
    {"1.2.3", nothing},
    {"1,2,3", nothing},
    {"oku", nothing},
    {"man", nothing},
    {"3.5OKU", nothing},
    {"5", nothing},
    {"5.", nothing},
    // Mended: "," grouping thousands is no decimal comma; "1,000" was read as one point zero zero
    // zero, and the cardinal rule now reads it.
    {"1,000", nothing},
    {"1,000.5", "sen ten go"},
};

TEST(JapaneseDecimal, Examples) {
    expect_cases(decimal::parse, kDecimal);
    EXPECT_EQ(cardinal::parse("1,000"), "sen");
}

TEST(JapaneseDecimal, WholeToken) {
    expect_whole_tokens(decimal::parse, kDecimal);
    expect_refused_with_suffix(decimal::parse, kDecimal, "\u3067\u3059");
    expect_refused_with_suffix(decimal::parse, kDecimal, "\u5F00\u4F1A");
    expect_no_glued_numbers(decimal::parse, "", ".5");
}

TEST(JapaneseNumberWords, DigitWords) {
    // The parentheses around the vector keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(digit_words("a1b2"), (std::vector<std::string_view>{"ichi", "ni"}));
    EXPECT_EQ(digit_words("0.5"), (std::vector<std::string_view>{"zero", "go"}));
    EXPECT_TRUE(digit_words("").empty());
}

}  // namespace
}  // namespace lexwright::tn::ja
