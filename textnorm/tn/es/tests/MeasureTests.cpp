/*
 * Checks the measure rule: a number and its unit, read with the unit's gender and its singular or
 * plural. One table feeds both tests, and the second also tries glued numbers before a unit.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

// One takes the singular, below zero too, and zero the plural. A point before three digits groups
// thousands, so "1.000 m" is a thousand metres while "1.5 kg" is a decimal. Unit case counts: "5
// KM" is refused, though "5 L" and "5 l" both pass. The blank may be left out in "5km" but not in
// "5m".
constexpr Case kMeasure[] = {
    {"5 km", "cinco kilometros"},
    {"5km", "cinco kilometros"},
    {"1 km", "un kilometro"},
    {"0 km", "cero kilometros"},
    {"21 kg", "veintiun kilogramos"},
    {"101 m", "ciento un metros"},
    {"-1 \u00B0C", "menos un grado celsius"},
    {"21000 m", "veintiun mil metros"},
    // A count takes its unit's gender.
    {"1 lb", "una libra"}, {"21 mi", "veintiuna millas"}, {"200 t", "doscientas toneladas"}, {"1 h", "una hora"},
    {"21 kg", "veintiun kilogramos"},
    {"5m", nothing},
    {"5 m", "cinco metros"},
    {"60 km/h", "sesenta kilometros por hora"},
    {"3 mph", "tres millas por hora"},
    {"50%", "cincuenta por ciento"},
    {"50 %", "cincuenta por ciento"},
    {"1%", "un por ciento"},
    {"1,5 kg", "uno coma cinco kilogramos"},
    {"1.5 kg", "uno coma cinco kilogramos"},
    {"0,25 l", "cero coma dos cinco litros"},
    {",5 l", "cero coma cinco litros"},
    {"1.000.000 m", "un millon metros"},     // a million metres: "." groups the thousands
    {"1.000,5 m", "mil coma cinco metros"},  // a thousand and five tenths
    {"1.000 m", "mil metros"},               // a thousand metres, not one
    {"1 000 m", "mil metros"},
    {"5 KM", nothing},
    {"5 L", "cinco litros"},
    {"5 l", "cinco litros"},
    {"km", nothing},
    {"ab5 km", nothing},              // "ab" would be left unread
    {"el coche pesa 5 kg", nothing},  // so would "el coche pesa"
    {"5, m", nothing},
    {"99999999999999999999 m", nothing},
};

TEST(SpanishMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

TEST(SpanishMeasure, WholeToken) {
    expect_whole_tokens(measure::parse, kMeasure);
    // The blank belongs to the tail " km", since the number comes straight before it.
    expect_no_glued_numbers(measure::parse, "", " km");
}

}  // namespace
}  // namespace lexwright::tn::es
