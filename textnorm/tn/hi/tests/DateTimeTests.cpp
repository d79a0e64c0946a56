#include <gtest/gtest.h>

#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kDate[] = {
    // A date's year from 1100 to 1999 is said in hundreds.
    {"15 \u0905\u0917\u0938\u094D\u0924 1947", "pandrah agast unees sau saintaalees"},
    {"5/6/1900", "paanch june unees sau"},
    {"1 june 1099", "ek june ek hazaar ninyaanbe"},
    {"1 june 2024", "ek june do hazaar chaubees"},
    {"1990s", "ek hazaar nau sau nabbe ka dashak"},
    {"2000s", "do hazaar ka dashak"},
    {"1995s", nothing},
    {"0990s", nothing},
    {"1990S", nothing},
    {"5 june 2024", "paanch june do hazaar chaubees"},
    {"5 \u091C\u0942\u0928 2024", "paanch june do hazaar chaubees"},
    {"2 \u092E\u0908", "do mai"},
    {"1st January, 2024.", "ek janvari do hazaar chaubees"},
    {"15 august", "pandrah agast"},
    {"june 5, 2024", "paanch june do hazaar chaubees"},
    {"January 1st 2024", "ek janvari do hazaar chaubees"},
    {"march 3", "teen march"},
    {"may", nothing},
    {"may 2024", nothing},
    {"5/6/2024", "paanch june do hazaar chaubees"},
    {"25-12-2023", "pachchees disambar do hazaar teis"},
    {"1/1/24", "ek janvari chaubees"},
    {"13/13/2024", nothing},
    {"0/5/2024", nothing},
    {"2024-06-05", nothing},
    {"5 / 6 / 2024", nothing},
    {"1-2", nothing},
    {"1-2-3-4", nothing},
    {"32 june", nothing},
    {"0 june", nothing},
    {"31 february", "ikattees farvari"},
    {"5 june, 2024", "paanch june do hazaar chaubees"},
    // Mended: a third word that is no year, a fourth word or a year text that is no year leaves
    // words unread, and these were read without them.
    {"5 june abc", nothing},
    {"5 june 24", nothing},
    {"5 june 2024 abc", nothing},
    {"october 10, abc", nothing},
};

TEST(HindiDate, Examples) { expect_cases(date::parse, kDate); }

TEST(HindiDate, WholeToken) { expect_whole_tokens(date::parse, kDate); }

constexpr Case kTime[] = {
    // "बजे" after the time is said by the time's words, once.
    {"7:30 \u092C\u091C\u0947", "saat baj kar tees minat"},
    {"7 \u092C\u091C\u0947", "saat baje"},
    {"24 \u092C\u091C\u0947", nothing},
    {"7:30\u092C\u091C\u0947", nothing},
    {"14:30", "chaudah baj kar tees minat"},
    {"9:05", "nau baj kar paanch minat"},
    {"09:30", "nau baj kar tees minat"},
    {"12:00", "baarah baje"},
    {"0:00", "shunya baje"},
    {"9 : 05", "nau baj kar paanch minat"},
    {"9:5", "nau baj kar paanch minat"},
    {"24:00", nothing},
    {"12:60", nothing},
    {"12:30:45", nothing},
    {"1:", nothing},
    {":30", nothing},
    {"5 baje", "paanch baje"},
    {"5 BAJE", "paanch baje"},
    {"5 baj kar 30 minat", "paanch baj kar tees minat"},
    {"5 baj kar 30 minute", "paanch baj kar tees minat"},
    {"5 baj kar 30", "paanch baj kar tees minat"},
    {"5 baj kar 0 minat", "paanch baje"},
    {"baje", nothing},
    {"25 baje", nothing},
    {"paanch baje", nothing},
    {"5 baj kar minat", nothing},
    // Mended: whatever followed "baj" was ignored, and "baj kar" with a minute of 60 or more
    // read as the full hour.
    {"5 baje shaam", nothing},
    {"5 baj kar 75 minat", nothing},
    {"5 baj", nothing},
    {"5 baj kar 30 minat minat", nothing},
};

TEST(HindiTime, Examples) { expect_cases(time::parse, kTime); }

TEST(HindiTime, WholeToken) { expect_whole_tokens(time::parse, kTime); }

}  // namespace
}  // namespace lexwright::tn::hi
