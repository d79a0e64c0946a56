/*
 * Checks the Spanish date rule against one table of written dates and their spoken forms,
 * `nothing` marking a text the rule must turn down. Both tests run over that table, so a new row
 * is tried by each of them.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

// Numeric dates are day first: "5/13/2020" fails because 13 is no month. The day is held to 1 to
// 31 whatever the month, so "31/2/2020" is read. A short year is taken in "5/5/20" and after the
// comma of "january 5, 20", but not after "de". A decade must end in zero and have four digits
// without a leading zero, hence no "1995s", "990s" or "0990s".
constexpr Case kDate[] = {
    {"1990s", "los anos mil novecientos noventa"},
    {"2000s", "los anos dos mil"},
    {"1995s", nothing},
    {"990s", nothing},
    {"0990s", nothing},
    {"5 de mayo", "cinco de mayo"},
    {"05 de Mayo de 2020.", "cinco de mayo de dos mil veinte"},
    {"1 de enero", "uno de enero"},
    {"5 de mayo de 2020", "cinco de mayo de dos mil veinte"},
    {"5/5/2020", "cinco de mayo de dos mil veinte"},
    {"32 de mayo", nothing},
    {"0 de mayo", nothing},
    {"5 de may", nothing},
    {"5 del mayo", nothing},
    {"5 de mayo de 2020 hoy", nothing},  // "hoy" would be left unread
    {"5 de mayo de 20", nothing},        // so would "de 20"
    {"January 5", "cinco de enero"},
    {"january 5th", "cinco de enero"},
    {"january 5th, 2020", "cinco de enero de dos mil veinte"},
    {"january 5 2020", "cinco de enero de dos mil veinte"},
    {"january 5, 2020", "cinco de enero de dos mil veinte"},
    {"january,5", "cinco de enero"},
    {"january 5, 20", "cinco de enero de veinte"},
    {"january 5, x", nothing},  // "x" would be left unread
    {"january", nothing},
    {"jan 5", nothing},
    {"january 5 20", nothing},
    {"mayo 5", nothing},
    {"january 1st0", nothing},  // the endings come off the end only
    {"31/2/2020", "treinta y uno de febrero de dos mil veinte"},
    {"5-5-2020", "cinco de mayo de dos mil veinte"},
    {"5/5/20", "cinco de mayo de veinte"},
    {"5/13/2020", nothing},
    {"2020-05-05", nothing},
    {"5-5", nothing},
    {"5/5/", nothing},
    {"5 / 5 / 2020", nothing},
};

TEST(SpanishDate, Examples) { expect_cases(date::parse, kDate); }

TEST(SpanishDate, WholeToken) { expect_whole_tokens(date::parse, kDate); }

}  // namespace
}  // namespace lexwright::tn::es
