/*
 * Checks three rules that read short symbol forms: equations, a word followed by a roman numeral,
 * and ranges or pairs such as 5-10 and 2x4. Tables of inputs and expected words drive most cases.
 * Numerals of extreme length, and right sides that fail after the left one has been read, have
 * cases of their own. The cardinal helper that appends to a caller's string is tested here too,
 * for leaving that string alone on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Range.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::en {
namespace {

using namespace lexwright::tn::testing;

// An equals sign is required: 2+2 gets no answer here, while the range rule reads 1+1. Operands
// are whole numbers or letters, not a mix such as 2x and not decimals. Twenty nines don't fit in
// 64 bits, so that row is refused.
constexpr Case kMath[] = {
    {"2+3=5", "two plus three equals five"},
    {"x+1=2", "x plus one equals two"},
    {"10/2=5", "ten divided by two equals five"},
    {"-5=x", "minus five equals x"},
    {"2*3=6", "two times three equals six"},
    {"a=b", "a equals b"},
    {"1.5+1=2.5", nothing},
    {"2x=4", nothing},
    {"x^2=4", nothing},
    {"2+2", nothing},
    {"99999999999999999999=x", nothing},
};

TEST(EnglishMath, Examples) { expect_cases(math::parse, kMath); }

// Words such as Chapter, Part or Stage allow looser numerals than names do: Part ii and Part IIII
// are read, Henry viii and Henry IIII are not. A lone V counts after Stage but not after Rocky or
// Henry. A smaller letter anywhere before a larger one is subtracted, so IC is 100 - 1 = 99, and
// five I's before V give 5 - 5 = 0, which is refused.
constexpr Case kRoman[] = {
    {"Chapter IV", "Chapter four"},
    {"Volume VIII", "Volume eight"},
    {"section ix", "section nine"},
    {"Stage XIV", "Stage fourteen"},
    {"Level II", "Level two"},
    {"World War II", nothing},  // three words: "War II" is the span
    {"War II", "War two"},
    {"Stage V", "Stage five"},
    {"LEVEL II", "LEVEL two"},
    // After a monarch's name, a numeral of a reign, as written for one; after another capitalised
    // word, a count.
    {"Henry VIII", "Henry the eighth"},
    {"Louis XIV", "Louis the fourteenth"},
    {"Elizabeth II", "Elizabeth the second"},
    {"Paul II", "Paul the second"},
    {"Rocky II", "Rocky two"},
    {"Fantasy VII", "Fantasy seven"},
    {"Episode IV", "Episode four"},
    {"Rocky V", nothing},
    {"Rocky XL", nothing},
    {"Henry V", nothing},
    {"HENRY VIII", nothing},
    {"Henry viii", nothing},
    {"Henry IIII", nothing},
    {"Henry XL", nothing},
    {"Washington DC", nothing},
    {"Louis CK", nothing},
    {"Final Stage II", nothing},
    {"Part ii", "Part two"},
    {"Chapter", nothing},
    {"Chapter IIZ", nothing},
    {"Paragraph MCMXC", "Paragraph one thousand nine hundred ninety"},
    {"chapter IV", "chapter four"},
    {"Part IIII", "Part four"},
    {"Part IC", "Part ninety nine"},
    {"Part IIIIIV", nothing},     // sums to zero: no part zero
    {"Part IIIIIIIV", nothing},   // sums to minus two
};

TEST(EnglishRoman, Examples) { expect_cases(roman::parse, kRoman); }

TEST(EnglishRoman, MegabyteNumeralsStayNumbers) {
    EXPECT_EQ(roman::numeral_value(std::string(1 << 20, 'M')), std::int64_t{1000} << 20);
    EXPECT_EQ(roman::numeral_value("I" + std::string(1 << 20, 'M')), (std::int64_t{1000} << 20) - 1);
    EXPECT_EQ(roman::numeral_value(std::string(1 << 20, 'I') + "M"), std::nullopt);
}

// A currency sign must stand on both sides or neither, so $5-10 is refused. After a year, a
// two-digit right side is read as a plain number: 1990-95 ends in ninety five.
constexpr Case kRange[] = {
    {"1990-1995", "nineteen ninety to nineteen ninety five"},
    {"$5-$10", "five dollars to ten dollars"},
    {"2x4", "two by four"},
    {"10x12", "ten by twelve"},
    {"1+1", "one plus one"},
    {"1990-95", "nineteen ninety to ninety five"},
    {"5-10 km", "five to ten kilometers"},
    {"5-10", "five to ten"},
    {"18-25", "eighteen to twenty five"},
    {"9-5", "nine to five"},
    {"555-0199", nothing},  // a telephone number's
    {"1+", nothing},
    {"1+a", nothing},
    {"$5-10", nothing},
    // Telephone numbers, read by their own rule.
    {"555-0199", nothing},
    {"12345-6789", nothing},
    {"a-b", nothing},
};

TEST(EnglishRange, Examples) { expect_cases(range::parse, kRange); }

TEST(EnglishRange, MidDecade) {
    const auto decade = date::parse("1990s");
    // Stops the test before an empty result is dereferenced below. The expected text is built from
    // the date rule's own answer, so the two rules must agree on the decade's wording.
    ASSERT_TRUE(decade);
    EXPECT_EQ(range::parse("mid-1990s"), "mid " + *decade);
}

// The right side is written straight after the left one: a side that gives nothing leaves no
// half-written answer, and a long one is spelled whole.
TEST(EnglishRange, RightSideWrittenAfterTheLeft) {
    // A leading zero is spoken in 7-01 and 2x07. In 1990-1a the left side is a good year, so this
    // row shows that a failed right side cancels the whole answer.
    const Case cases[] = {
        {"1990-12345", "nineteen ninety to twelve thousand three hundred and forty five"},
        {"1990-0123", "nineteen ninety to one twenty three"},
        {"7-01", "seven to zero one"},
        {"12-1,000", "twelve to one thousand"},
        {"3+4,000", "three plus four thousand"},
        {"2x07", "two by zero seven"},
        {"1990-1a", nothing},
        {"-5--3", nothing},
    };
    expect_cases(range::parse, cases);
    const auto spoken = range::parse("1990-" + std::string(100000, '7'));
    ASSERT_TRUE(spoken);
    EXPECT_TRUE(spoken->starts_with("nineteen ninety to seven seven "));
    // The opening words hold three spaces and 100,000 sevens have 99,999 between them: 100,002 in
    // all.
    EXPECT_EQ(std::count(spoken->begin(), spoken->end(), ' '), 100000 + 2);
}

TEST(EnglishCardinal, AppendWordsLeavesTheTextAsItWasWhenItGivesNothing) {
    // Starts with text in place so that any leftover from a failed call would show. The second
    // refused number is two thousand quintillion, too large to have words. The successful call
    // ignores the leading blank and adds no separator of its own, hence fromzero.
    std::string out = "from";
    EXPECT_FALSE(cardinal::append_words(out, "12a"));
    EXPECT_FALSE(cardinal::append_words(out, "2,000,000,000,000,000,000,000"));
    EXPECT_EQ(out, "from");
    EXPECT_TRUE(cardinal::append_words(out, " 01"));
    EXPECT_EQ(out, "fromzero one");
}

TEST(EnglishMathRomanRange, WholeToken) {
    expect_whole_tokens(roman::parse, kRoman);
    expect_whole_tokens(range::parse, kRange);
}

}  // namespace
}  // namespace lexwright::tn::en
