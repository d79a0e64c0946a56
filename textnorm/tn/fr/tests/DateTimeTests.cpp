/*
 * Pins how French dates and clock times are spoken. Each table pairs a written text with the
 * expected words, or with nothing where the rule must decline. The same tables feed the exact
 * comparison and the whole-token check, while the two word helpers are also called directly with
 * numbers.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

// Digit dates put the day first: "03/05/2024" is the third of May, and the year-first "2024-01-15"
// gets no answer. A decade must end in 0, so "1995s" is declined. The year after an English month
// and day may be short, as in "may 1st, 0", whereas "31 mai 99" is declined.
constexpr Case kDate[] = {
    {"1990s", "les annees mille neuf cent quatre-vingt-dix"},
    {"2000s", "les annees deux mille"},
    {"1er mai", "premier mai"},
    {"15 mars", "quinze mars"},
    {"1er janvier 2024", "premier janvier deux mille vingt-quatre"},
    {"1ere mai", "premier mai"},
    {"2e mai", "deux mai"},
    {"2eme mai", "deux mai"},
    {"15e mars", "quinze mars"},
    {"march 3rd, 2024", "trois mars deux mille vingt-quatre"},
    {"january 1st", "premier janvier"},
    {"03/05/2024", "trois mai deux mille vingt-quatre"},
    {"1-1-2000", "premier janvier deux mille"},
    {"14/07/1789", "quatorze juillet mille sept cent quatre-vingt-neuf"},
    {"03.05.2024", nothing},
    {"1995s", nothing},
    {"1900s", "les annees mille neuf cent"},
    {"1er Janvier", "premier janvier"},
    {"1er f\u00E9vrier", nothing},
    {"32 mai", nothing},
    {"0 mai", nothing},
    {"31 mai 99", nothing},  // "99" is no four-digit year and would be left unread
    {"2 mai 2024.", "deux mai deux mille vingt-quatre"},
    {"may 1st, 0", "premier mai zero"},
    {"1/1/0", "premier janvier zero"},
    {"2024-01-15", nothing},
    {"1-2", nothing},
    {"3 mai 2024 il pleut", nothing},  // words after the year
    {"may 1st, soon", nothing},        // a year text that is no year
};

TEST(FrenchDate, Examples) { expect_cases(date::parse, kDate); }

// Year 0 must still give a word, because "1/1/0" ends in "zero".
TEST(FrenchDate, YearWords) {
    EXPECT_EQ(date::year_words(0), "zero");
    EXPECT_EQ(date::year_words(1999), "mille neuf cent quatre-vingt-dix-neuf");
}

// Hours run from 0 to 23 and minutes from 0 to 59, so "24h" and "12h60" are declined. A blank may
// follow the "h" but not precede it, while ":" takes blanks on both sides. A leading zero in the
// minutes is not spoken: "8H05" ends in "cinq".
constexpr Case kTime[] = {
    {"14h30", "quatorze heures trente"},
    {"8h", "huit heures"},
    {"8H05", "huit heures cinq"},
    {"12h", "midi"},
    {"12h15", "midi quinze"},
    {"0h", "minuit"},
    {"0h15", "minuit quinze"},
    {"00:45", "minuit quarante-cinq"},
    {"23:59", "vingt-trois heures cinquante-neuf"},
    {"1h", "un heures"},
    {"21h", "vingt et un heures"},
    {"14:30", "quatorze heures trente"},
    {"24h", nothing},
    {"12h60", nothing},
    {"12:60", nothing},
    {"14 h 30", nothing},
    {"14h 30", "quatorze heures trente"},
    {"14h30m", nothing},
    {"7:5", "sept heures cinq"},
    {"9 : 05", "neuf heures cinq"},
    {"14:30:00", nothing},
    {"h30", nothing},
};

TEST(FrenchTime, Examples) { expect_cases(time::parse, kTime); }

TEST(FrenchTime, ClockWords) {
    EXPECT_EQ(time::clock_words(12, 0), "midi");
    EXPECT_EQ(time::clock_words(0, 1), "minuit un");
    EXPECT_EQ(time::clock_words(1, 0), "un heures");
}

// A row added to either table is covered here as well.
TEST(FrenchDateTime, WholeToken) {
    expect_whole_tokens(date::parse, kDate);
    expect_whole_tokens(time::parse, kTime);
}

}  // namespace
}  // namespace lexwright::tn::fr
