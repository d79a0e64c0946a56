/*
 * Pins the German date rule with one table of tokens, each paired with its spoken form or with
 * nothing where the rule must refuse. The table runs twice, once as plain examples and once
 * through the whole-token check, and the year and month helpers are also called directly.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

// Digit dates are day first: "1/2/24" is the first of February, and "12/31/2024" is refused, not
// swapped. English month-first dates are accepted but spoken in German order. A two-digit year
// keeps its plain number, so "24" is "vierundzwanzig" and never 2024. Decades need a year ending
// in 0: "1990s" and "1990er" are read, "1995s" and "1995er" are not.
constexpr Case kDate[] = {
    {"1990s", "die neunzehnhundertneunziger jahre"},
    {"2000s", "die zweitausender jahre"},
    {"3. mai", "dritter mai"},
    {"1. januar 2024", "erster januar zweitausendvierundzwanzig"},
    {"march 3rd, 2024", "dritter maerz zweitausendvierundzwanzig"},
    {"may 5", "fuenfter mai"},
    {"03.05.2024", "dritter mai zweitausendvierundzwanzig"},
    {"1/2/24", "erster februar vierundzwanzig"},
    {"31-12-1999", "einunddreissigster dezember neunzehnhundertneunundneunzig"},
    {"1990S", nothing},
    {"199s", nothing},
    {"1995s", nothing},
    {"3. Mai", "dritter mai"},
    {"3. m\u00E4rz", nothing},
    {"3. maerz 24", nothing},  // "24" is no four-digit year and would be left unread
    {"32. mai", nothing},
    {"0. mai", nothing},
    {"1. januar 2024!", "erster januar zweitausendvierundzwanzig"},
    {"june 1st 2024", "erster juni zweitausendvierundzwanzig"},
    {"june 1st, 24", "erster juni vierundzwanzig"},
    {"june", nothing},
    {"june 31st foo", nothing},
    {"2024-01-15", nothing},
    {"15.01.", nothing},
    {"1.1.0", "erster januar null"},
    {"1.2.3.4", nothing},
    {"12/31/2024", nothing},
    {"3. mai 2024 war sch\u00F6n", nothing},  // words after the year
    {"may 5, next", nothing},               // a year text that is no year
    {"may 5,", "fuenfter mai"},
    {"1/2/4294967296", nothing},
    // A stop after the date ends a sentence and stays; a digit date is no telephone number then.
    {"30.06.2025.", "dreissigster juni zweitausendfuenfundzwanzig."},
    {"3/5/2024.", "dritter mai zweitausendvierundzwanzig."},
    {"3. Mai 1999.", "dritter mai neunzehnhundertneunundneunzig."},
    {"15.01..", nothing},
    // After these prepositions the day is dative.
    {"am 14. Februar", "am vierzehnten februar"},
    {"Am 3. Mai 1999.", "Am dritten mai neunzehnhundertneunundneunzig."},
    {"am 30.06.2025.", "am dreissigsten juni zweitausendfuenfundzwanzig."},
    {"vom 1. januar", "vom ersten januar"},
    {"zum 31.12.1999", "zum einunddreissigsten dezember neunzehnhundertneunundneunzig"},
    {"bis 3. Mai", "bis dritten mai"},
    {"bis zum 3. Mai", "bis zum dritten mai"},
    {"seit dem 1. Januar 2020", "seit dem ersten januar zweitausendzwanzig"},
    {"Ab dem 2. mai", "Ab dem zweiten mai"},
    {"am may 5", "am fuenften mai"},
    {"am 1990s", nothing},
    // German reads the years 1100 to 1999 in hundreds, and writes decades with "er".
    {"1.1.1100", "erster januar elfhundert"},
    {"3. mai 1901", "dritter mai neunzehnhunderteins"},
    {"1.1.2000", "erster januar zweitausend"},
    {"1.1.1099", "erster januar eintausendneunundneunzig"},
    {"1990er", "neunzehnhundertneunziger"},
    {"2000er", "zweitausender"},
    {"1995er", nothing},
    {"am", nothing},
    {"im 3. Mai", nothing},
    {"seit 3. Mai", nothing},
};

// Both tests walk the same table, so a new row must also hold under expect_whole_tokens.
TEST(GermanDate, Examples) { expect_cases(date::parse, kDate); }
TEST(GermanDate, WholeToken) { expect_whole_tokens(date::parse, kDate); }

// Checks the edges of the range read in hundreds: 1100 and 1999 lie inside, 1099 and 2000 are read
// as plain numbers. 1100 is 11 hundreds, hence "elfhundert".
TEST(GermanDate, Helpers) {
    EXPECT_EQ(date::year_words(0), "null");
    EXPECT_EQ(date::year_words(1999), "neunzehnhundertneunundneunzig");
    EXPECT_EQ(date::year_words(1100), "elfhundert");
    EXPECT_EQ(date::year_words(1099), "eintausendneunundneunzig");
    EXPECT_EQ(date::year_words(2000), "zweitausend");
    EXPECT_EQ(date::find_month("maerz")->second, "maerz");
    EXPECT_EQ(date::find_month("M\u00E4rz"), std::nullopt);
}

}  // namespace
}  // namespace lexwright::tn::de
