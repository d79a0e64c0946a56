/*
 * Checks spoken Spanish decimals through the whole rule and through the two helpers it can be
 * understood by: one turns the words after the separator into digits, the other cuts a final scale
 * word off the text.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

// The spoken separator decides the written one: "coma" gives "3,14" and "punto" gives "3.14". The
// scale word stays a word, so "dos coma cinco millones" is "2,5 millones". A whole number is
// answered only with such a scale; "dos" and "cinco mil" give nothing.
TEST(SpanishDecimal, ReadsSpokenDecimals) {
    const TextCase cases[] = {
        {"tres coma catorce", "3,14"},
        {"tres punto catorce", "3.14"},
        {"cero coma cero cinco", "0,05"},
        {"menos uno coma cinco", "-1,5"},
        {"punto cinco", ".5"},
        {"menos punto cinco", "-.5"},
        {"dos coma cinco millones", "2,5 millones"},
        {"cinco millones", "5 millones"},
        {"doscientos cincuenta millones", "250 millones"},
        {"doscientos cincuenta cuatrillones", "250 cuatrillones"},
        {"un millón", "1 millón"},
        {"cinco mil", nothing},
        {"dos", nothing},
        {"tres coma veintiuna", nothing},
        {"tres coma cinco dos", "3,52"},
        {"tres coma treinta y dos", "3,32"},
        {"  Tres Coma Catorce ", "3,14"},
        {"tres coma", nothing},
        {"manzana coma cinco", nothing},
        {"cero millones", "0 millones"},
    };
    testing::expect_cases(decimal::parse, cases);
}

// The result is text, not a number, because leading zeros carry value: "cero cinco" must stay
// "05". Separate numbers are written side by side, so "catorce quince" gives 14 then 15, "1415".
TEST(SpanishDecimal, ReadsFractionDigitGroups) {
    const TextCase cases[] = {
        {"uno cuatro uno cinco", "1415"},
        {"catorce quince", "1415"},
        {"cero cinco", "05"},
        {"ciento y cinco", "105"},
        {"treinta y dos", "32"},
        {"doscientos treinta y cuatro", "234"},
        {"trescientos doce", "312"},
        {"cien", "100"},
        {"veintiuna", nothing},
        {"", nothing},
    };
    testing::expect_cases(decimal::fraction_digits, cases);
}

// The remaining text comes back trimmed, and is empty when the scale word stood alone.
TEST(SpanishDecimal, SplitsAFinalScaleWord) {
    const auto split = decimal::split_scale_suffix(" cinco cuatrillones ");
    EXPECT_EQ(split.text, "cinco");
    EXPECT_EQ(split.scale, "cuatrillones");
    EXPECT_FALSE(decimal::split_scale_suffix("tres").scale.has_value());
    EXPECT_EQ(decimal::split_scale_suffix("millón").text, "");
}

}  // namespace
}  // namespace lexwright::itn::es
