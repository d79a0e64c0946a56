/*
 * Checks the readings of years, dates and street addresses against tables of written and spoken
 * forms, with `nothing` for a text the reader must turn down. Years are tested through
 * verbalize_year as well as inside dates, because the two can differ: 1900 has words as a year,
 * yet "1900" alone is no date.
 */
#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

// A year is split before its last two digits: 1984 is 19 and 84, and 12345 is 123 and 45. A second
// half of 1 to 9 takes "oh" (1905), and 00 gives "hundred" (1900). Whole thousands are not split,
// nor are 2005 and 2009, so 2005 is "two thousand five" but 2105 "twenty one oh five". The last
// case is the largest 32-bit value.
TEST(EnglishYear, Readings) {
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, "zero"}, {5, "five"}, {7, "seven"}, {45, "forty five"}, {99, "ninety nine"},
        {100, "one hundred"}, {101, "one oh one"}, {109, "one oh nine"}, {110, "one ten"},
        {305, "three oh five"}, {800, "eight hundred"}, {850, "eight fifty"}, {999, "nine ninety nine"},
        {1000, "one thousand"}, {1001, "ten oh one"}, {1066, "ten sixty six"}, {1100, "eleven hundred"},
        {1900, "nineteen hundred"}, {1905, "nineteen oh five"}, {1984, "nineteen eighty four"},
        {2000, "two thousand"}, {2005, "two thousand five"}, {2009, "two thousand nine"},
        {2010, "twenty ten"}, {2024, "twenty twenty four"}, {2099, "twenty ninety nine"},
        {2100, "twenty one hundred"}, {2101, "twenty one oh one"}, {2105, "twenty one oh five"},
        {21000, "twenty one thousand"}, {12345, "one hundred twenty three forty five"},
        {4294967295u, "forty two million nine hundred forty nine thousand six hundred seventy two ninety five"}};
    // A failed check does not end the loop, so the year is printed with it.
    for (const auto& [y, words] : cases) EXPECT_EQ(date::verbalize_year(y), words) << y;
}

// Word dates keep the written order: "5 January" is "the fifth of january" and "Sept 1st" is
// "september first". In numeric dates the month comes first unless the first number is above 12,
// as in "13/05/2024"; after a leading four-digit year come month and day. A year at the end has
// two or four digits: "1/5/05" is read, "1/5/5" and "1/5/123" are not.
TEST(EnglishDate, Examples) {
    // A decade must end in zero, so "95s" has no reading, and neither has a bare "00s". The year
    // before an era must fit 32 bits: 4294967296 is one too many. Bare numbers are held to more
    // than years in a date: 1984 and 2005 are read, 1900, 2000 and 2150 are not.
    const Case cases[] = {
        // decades
        {"1990s", "nineteen nineties"},
        {"1990 s", "nineteen nineties"},
        {"1920s", "nineteen twenties"},
        {"1900s", "nineteen hundreds"},
        {"2000s", "two thousands"},
        {"2010s", "twenty tens"},
        {"1000s", "one thousands"},
        {"90s", "nineties"},
        {"'90s", "nineties"},
        {"10s", "tens"},
        {"'1990s", "nineteen nineties"},
        {"00s", nothing},
        {"95s", nothing},
        {"1990's", nothing},
        {"'s", nothing},
        // word dates
        {"the 5th January 2024", "the fifth of january twenty twenty four"},
        {"Jan. 5, 2024", "january fifth, twenty twenty four"},
        {"January 5 2024", "january fifth twenty twenty four"},
        {"5-Jan-2024", "the fifth of january twenty twenty four"},
        {"5 January, 2024", "the fifth of january, twenty twenty four"},
        {"5 January", "the fifth of january"},
        {"Sept 1st", "september first"},
        {"Jan.. 05", "january fifth"},
        {"January 2024", nothing},
        {"January 5, 24", nothing},
        {"the January 5th", nothing},
        {"The 5th January", nothing},
        {"Septem 5", nothing},
        {"Jan 1ST", nothing},
        // numeric dates
        {"Jan/5/2024", "january fifth twenty twenty four"},
        {"2024-01-05", "january fifth twenty twenty four"},
        {"13/05/2024", "the thirteenth of may twenty twenty four"},
        {"01/05/2024", "january fifth twenty twenty four"},
        {"12/31/99", "december thirty first ninety nine"},
        {"1/5/05", "january fifth zero five"},
        {"31/12/1999", "the thirty first of december nineteen ninety nine"},
        {"12/31/1999", "december thirty first nineteen ninety nine"},
        {"2024.1.5", "january fifth twenty twenty four"},
        {"2024-1-5th", "january fifth twenty twenty four"},
        {"1/5/5", nothing},
        {"1/5/123", nothing},
        {"13/13/2000", nothing},
        {"0/5/2000", nothing},
        {"5/0/2000", nothing},
        {"2024-13-01", nothing},
        {"1/2/3/4", nothing},
        {"1/5th/2024", nothing},
        {"99999999999/5/2024", nothing},
        // quarters
        {"3Q 2024", "the third quarter of twenty twenty four"},
        {"3q2024", "the third quarter of twenty twenty four"},
        {"1Q24", "the first quarter of twenty four"},
        {"4Q 2023", "the fourth quarter of twenty twenty three"},
        {"Q3 2024", nothing},
        {"5Q 2024", nothing},
        // eras
        {"500 BC", "five hundred BC"},
        {"500 b.c.", "five hundred BC"},
        {"1066 A.D.", "ten sixty six AD"},
        {"44 b.c.", "forty four BC"},
        {"0 AD", "zero AD"},
        {"AD 2024", nothing},
        {"2024 CE", nothing},
        {"4294967296 BC", nothing},
        // plain years
        {"1984", "nineteen eighty four"},
        {"2005", "two thousand five"},
        {"1900", nothing},
        {"2000", nothing},
        {"2100", nothing},
        {"0999", nothing},
        {"2150", nothing},
        {"", nothing},
    };
    expect_cases(date::parse, cases);
}

// House numbers are read much like years, but with "zero" in place of "oh": 105 is "one zero five"
// and 1905 "nineteen zero five", while 2005 stays "two thousand five".
TEST(EnglishAddress, Examples) {
    // Case matters for the direction and the state ("N" is "North", "n" stays), but "ST" is read
    // like "St". "IL 62704" is expanded and its digits spelled, while "il 62704-1234" is copied. A
    // stop after the suffix is accepted at the very end of the text, so "St., Apt 4" gives
    // nothing. The house number must fit 32 bits.
    const Case cases[] = {
        {"123 N Main St, Springfield, IL 62704",
         "one twenty three North Main Street, Springfield, Illinois six two seven zero four"},
        {"123 St", "one twenty three Street"},
        {"123 n Main St", "one twenty three n Main Street"},
        {"123 Main ST", "one twenty three Main Street"},
        {"123 Main St, Apt 4", "one twenty three Main Street, Apt 4"},
        {"123 E 5th Ave", "one twenty three East fifth Avenue"},
        {"1600 Pennsylvania Ave", "sixteen hundred Pennsylvania Avenue"},
        {"221 Baker St", "two twenty one Baker Street"},
        {"105 Elm Rd", "one zero five Elm Road"},
        {"1905 Elm Rd", "nineteen zero five Elm Road"},
        {"2005 Elm Rd", "two thousand five Elm Road"},
        {"7 Elm Rd", "seven Elm Road"},
        {"007 Elm Rd", "seven Elm Road"},
        {"0 Main St", "zero Main Street"},
        {"123 Main St, Springfield, il 62704-1234", "one twenty three Main Street, Springfield, il 62704-1234"},
        {"123 Main St.", "one twenty three Main Street"},  // the stop is the suffix's
        {"123 Main Rd.", "one twenty three Main Road"},
        {"123 Main St., Apt 4", nothing},
        {"123 Main St, Apt 4.", nothing},
        {"123 Main St..", nothing},
        {"123 Main Street", nothing},
        {"123 N", nothing},
        {"123 Main Way Rd", nothing},
        {"12, Main St", nothing},
        {"123 Main St NW", nothing},
        {"4294967296 Main St", nothing},
        {"12a Main St", nothing},
        {"123", nothing},
        {"", nothing},
    };
    expect_cases(address::parse, cases);
}

}  // namespace
}  // namespace lexwright::tn::en::testing
