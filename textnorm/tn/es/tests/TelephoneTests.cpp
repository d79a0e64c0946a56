/*
 * Runs the Spanish telephone::parse over one table of written numbers and the words expected for
 * each, with nothing marking text it must leave alone. Both tests share that table, so a new row
 * is exercised by the example check and the whole-token check alike.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

// A written group stays a group, its digits spoken one by one: "(91) 234.56.78" gives four. A plus
// inside the text is dropped and its neighbours run together, so "12+34" is one group of four
// digits. Near misses mark the edges: "500 123 456" fails where "600 123 456" is read, and so does
// "600.123.456", written with points.
constexpr Case kTelephone[] = {
    {"+34 912 345 678", "mas tres cuatro, nueve uno dos, tres cuatro cinco, seis siete ocho"},
    {"91-234-5678", "nueve uno, dos tres cuatro, cinco seis siete ocho"},
    {"(91) 234.56.78", "nueve uno, dos tres cuatro, cinco seis, siete ocho"},
    {"+ 34 912 345 678", "mas tres cuatro, nueve uno dos, tres cuatro cinco, seis siete ocho"},
    {"12+34 567 89", "uno dos tres cuatro, cinco seis siete, ocho nueve"},
    {"9876543210", nothing},
    {"123-456", nothing},
    {"98765/43210", nothing},
    {"912 345 67a", nothing},
    {"912\u00A0345\u00A0678", nothing},
    {"912,345,678", nothing},
    // A number, for the cardinal rule.
    {"12 345 678", nothing},
    {"12.345.678", nothing},
    {"500 123 456", nothing},
    {"600.123.456", nothing},
    {"600 123 456 789", nothing},
    // Nine digits in threes, the first 6 to 9: a telephone number as Spanish writes one.
    {"600 123 456", "seis cero cero, uno dos tres, cuatro cinco seis"},
    {"912 345 678", "nueve uno dos, tres cuatro cinco, seis siete ocho"},
};

TEST(SpanishTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(SpanishTelephone, WholeToken) { expect_whole_tokens(telephone::parse, kTelephone); }

}  // namespace
}  // namespace lexwright::tn::es
