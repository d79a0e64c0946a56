/*
 * Checks spoken quantities with units, percentages and small sums. The number may be whole,
 * decimal, mixed or a fraction, and the unit is written as its symbol.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishMeasure, ReadsSpokenQuantities) {
    // A half may follow the unit or precede it: "dos kilos y medio" and "dos y medio kilos" both
    // give "2 1/2 kg". "menos" is a sign at the start and an operator between two numbers.
    const TextCase cases[] = {
        {"cinco kilómetros por hora", "5 kph"},
        {"cinco kilómetros", "5 km"},
        {"cinco centímetros", "5 cm"},
        {"cinco metros", "5 m"},
        {"un metro", "1 m"},
        {"una hora", "1 h"},
        {"veinte grados celsius", "20 ° C"},
        {"menos cinco grados", "-5 °"},
        {"dos kilos y medio", "2 1/2 kg"},
        {"dos y medio kilos", "2 1/2 kg"},
        {"una hora y media", "1 1/2 h"},
        {"dos coma cinco metros", "2,5 m"},
        {"menos dos coma cinco grados", "-2,5 °"},
        {"dos más dos es igual a cuatro", "2 + 2 = 4"},
        {"cinco menos tres es igual a dos", "5 - 3 = 2"},
        {"dos por dos es igual a cuatro", nothing},
        {"dos decímetros", nothing},
        {"metros", nothing},
        {"cincuenta por ciento", "50 %"},
        {"tres cuartos de kilo", "3/4 kg"},
        {"cinco mililitros", "5 ml"},
        {"cinco litros", "5 l"},
        {"  Cinco Kilómetros ", "5 km"},
        {"diez quintillones de metros", nothing},
    };
    testing::expect_cases(measure::parse, cases);
}

TEST(SpanishMeasure, ValuesBeyondSixtyFourBitsGiveNothing) {
    // The rows straddle the signed 64-bit limit of about 9.22 × 10^18: "nueve trillones" is 9 ×
    // 10^18 and fits, "diez trillones" is 10^19 and does not.
    const TextCase cases[] = {
        {"diez trillones metros", nothing},
        {"nueve trillones metros", "9000000000000000000 m"},
    };
    testing::expect_cases(measure::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
