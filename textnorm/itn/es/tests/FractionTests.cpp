/*
 * Checks spoken Spanish fractions: plain ones, mixed numbers, negative ones, and denominators
 * built from a number and the ending "avo". The last test calls the helpers for the numerator and
 * for a fraction without its sign directly.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

// "un medio" and "un tercio" alone stay words, but a sign or a whole part turns them into digits:
// "menos un tercio" gives "-1/3" and "menos dos y un medio" gives "-2 1/2".
TEST(SpanishFraction, ReadsSpokenFractions) {
    const TextCase cases[] = {
        {"tres cuartos", "3/4"},
        {"cinco octavos", "5/8"},
        {"un quinto", "1/5"},
        {"uno sobre dos", nothing},
        {"un medio", "un medio"},
        {"un tercio", "un tercio"},
        {"dos tercios", "2/3"},
        {"dos y tres cuartos", "2 3/4"},
        {"menos un tercio", "-1/3"},
        {"menos dos y un medio", "-2 1/2"},
        // A lone "medio" or "cuarto" after "y" is one half or one quarter.
        {"dos y medio", "2 1/2"},
        {"cinco y media", "5 1/2"},
        {"tres y cuarto", "3 1/4"},
        {"menos uno y media", "-1 1/2"},
        {"veinticinco y media", "25 1/2"},
        {"once doceavos", "11/12"},
        {"tres veinteavos", "3/20"},
        {"un cientodosavo", "1/102"},
        {"un treintaiunavo", "1/31"},
        {"tres", nothing},
        {"tres gatos", nothing},
    };
    testing::expect_cases(fraction::parse, cases);
}

// The part before "avo" must itself be a number, in joined spellings too: "cienseisavos" is 100 +
// 6 = 106, while "cientogatoavo" and a bare "avos" give nothing. Values are written as spoken,
// neither reduced nor split: "veintiuno vigésimos" stays "21/20".
TEST(SpanishFraction, BuiltDenominators) {
    const TextCase cases[] = {
        {"Un Medio", "un medio"},
        {"media", "media"},
        {"dos cuarentiunavos", "2/41"},
        {"tres treintaunavas", "3/31"},
        {"un cientounavo", "1/101"},
        {"siete cienseisavos", "7/106"},
        {"un cienavo", nothing},
        {"un cientogatoavo", nothing},
        {"dos avos", nothing},
        {"veintiuno vigésimos", "21/20"},
        {"cero quintos", "0/5"},
        {"gato y tres cuartos", nothing},
    };
    testing::expect_cases(fraction::parse, cases);
}

// The unit helper stops at nine, yet a numerator may be longer: "doscientos tres octavos" gives
// "203/8".
TEST(SpanishFraction, UnitValues) {
    EXPECT_EQ(fraction::numerator_unit_value("una"), 1);
    EXPECT_EQ(fraction::numerator_unit_value("nueve"), 9);
    EXPECT_FALSE(fraction::numerator_unit_value("diez").has_value());
    EXPECT_EQ(fraction::fraction_words_to_text("doscientos tres milésimos"), std::nullopt);
    EXPECT_EQ(fraction::fraction_words_to_text("doscientos tres octavos"), "203/8");
}

}  // namespace
}  // namespace lexwright::itn::es
