/*
 * Checks the reader of spoken dates: a day, a month name and, if spoken, a year. Each row gives a
 * text and its written date, or nothing when some part does not fit.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Date.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

// "premier" keeps its raised ending while "un" gives a plain 1. A month needs a day before it, and
// words after the month that are no year refuse the whole text.
TEST(FrenchDate, ReadsSpokenDates) {
    const TextCase cases[] = {
        {"quinze mars", "15 mars"},
        {"premier janvier deux mille vingt", "1\u1D49\u02B3 janvier 2020"},
        {"premier mai", "1\u1D49\u02B3 mai"},
        {"première mai", "1\u1D49\u02B3 mai"},
        {"un mai", "1 mai"},
        {"trente et un décembre deux mille vingt-quatre", "31 décembre 2024"},
        {"dix-huit juin mille neuf cent quarante", "18 juin 1940"},
        {"mars", nothing},
        {"cinq mai bonjour", nothing},
        {"Premier Janvier", "1\u1D49\u02B3 janvier"},
        // The month is searched as letters, not as a word.
        {"quinzemars", "15 mars"},
        {"trois semaine", nothing},
    };
    testing::expect_cases(date::parse, cases);
}

// What follows the month found must read as a year, so a second month there gives nothing. Runs of
// blanks and capitals do no harm.
TEST(FrenchDate, FirstMonthOfTheTableThenAMonthThatEndsTheText) {
    const TextCase cases[] = {
        {"cinq juin", "5 juin"},
        {"douze maijuin", nothing},
        {"deux mars mars", nothing},
        {"  Vingt   Août ", "20 août"},
    };
    testing::expect_cases(date::parse, cases);
}

// A day runs from 1 to 31.
TEST(FrenchDate, DaysRunFromOneToThirtyOne) {
    // The day is checked with and without a year behind it, and 31 is the last one accepted.
    const TextCase cases[] = {
        {"quarante février", nothing},
        {"trente-deux mars", nothing},
        {"quarante février deux mille", nothing},
        {"trente et un décembre", "31 d\u00E9cembre"},
        {"un mai", "1 mai"},
        {"premier mai", "1\u1D49\u02B3 mai"},
    };
    testing::expect_cases(date::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
