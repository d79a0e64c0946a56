/*
 * Checks date::parse against tables that pair spoken text with the exact written form, or with
 * nothing where the text must be refused. The helpers words_to_year and month_name are also called
 * directly, so a wrong year can be told apart from a wrong date form. The tables cover quarters,
 * eras, decades, day-and-month forms and bare years, then the day range and the largest readable
 * value.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishDate, ReadsSpokenDates) {
    // Month names keep the capitals of the input, while "the" and "of" are dropped and the month
    // goes first. After a month, "twenty twenty" is the year 2020 and not day 20, yet "march five"
    // is a day. A trailing word that fits no form, as in "march five apples", refuses the whole
    // text.
    const TextCase cases[] = {
        {"first quarter of twenty twenty", "Q1 2020"},
        {"fourth quarter of two thousand five", "Q4 2005"},
        {"five hundred b c", "500BC"},
        {"nineteen ninety a d", "1990AD"},
        {"nineties", "90s"},
        {"nineteen nineties", "1990s"},
        {"twenty twenties", "2020s"},
        {"the first of january", "january 1"},
        {"The Fifth of May twenty twenty", "May 5 2020"},
        {"january first", "january 1"},
        {"January twenty first twenty twenty", "January 21 2020"},
        {"march five", "march 5"},
        {"january twenty twenty", "january 2020"},
        {"nineteen ninety", "1990"},
        {"twenty oh five", "2005"},
        {"two thousand and five", "2005"},
        {"two thousand", "2000"},
        {"nineteen ninety nine", "1999"},
        {"nineteen five", nothing},
        {"twenty", nothing},
        {"one thousand nine", "1009"},
        {"march five twenty twenty", "march 5 2020"},
        {"march five apples", nothing},
        {"  MAY third  ", "MAY 3"},
    };
    testing::expect_cases(date::parse, cases);
}

// A year under ten in its century needs the spoken zero: "nineteen o five" is 1905, while the
// table above refuses "nineteen five". Repeated "and" is skipped, but a lone two-digit number or
// one past four digits is no year. The month_name lines show that it matches lower case only, so
// callers must lower-case first.
TEST(EnglishDate, ReadsSpokenYears) {
    EXPECT_EQ(date::words_to_year("nineteen o five"), 1905);
    EXPECT_EQ(date::words_to_year("two thousand and and five"), 2005);
    EXPECT_EQ(date::words_to_year("eighteen twelve"), 1812);
    EXPECT_EQ(date::words_to_year("twenty twenty five"), 2025);
    EXPECT_EQ(date::words_to_year("twenty five four"), std::nullopt);  // twenty-five and fifty-four
    EXPECT_EQ(date::words_to_year("nineteen ten eleven"), std::nullopt);
    EXPECT_EQ(date::words_to_year("ninety nine"), std::nullopt);
    EXPECT_EQ(date::words_to_year("ten thousand"), std::nullopt);
    EXPECT_EQ(date::words_to_year(""), std::nullopt);
    EXPECT_TRUE(date::month_name("may"));
    EXPECT_FALSE(date::month_name("May"));
}

// A day of the month is 1 to 31; a day out of range makes its form fail.
TEST(EnglishDate, DaysStayWithinAMonth) {
    const TextCase cases[] = {
        {"the thirty second of may", nothing},
        {"the zeroth of may", nothing},
        {"may thirty second", nothing},
        {"may forty", nothing},
        {"the thirty first of may", "may 31"},
        {"may thirty first", "may 31"},
        {"may thirty", "may 30"},
    };
    testing::expect_cases(date::parse, cases);
}

// Nine quintillion is 9 x 10^18 and fits a signed 64-bit integer, whose maximum is
// 9223372036854775807; ten quintillion does not.
TEST(EnglishDate, ValuesBeyondSixtyFourBitsGiveNothing) {
    const TextCase cases[] = {
        {"ten quintillion b c", nothing},
        {"two thousand ten quintillion", nothing},
        {"nine quintillion b c", "9000000000000000000BC"},
    };
    testing::expect_cases(date::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
