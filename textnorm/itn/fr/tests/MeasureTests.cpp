/*
 * Checks spoken measures and spoken fractions. A measure is a number followed by a unit, written
 * as digits and a symbol; a fraction is a numerator and a denominator, with or without a whole
 * number before them. Rows that expect nothing mark where each rule must leave the text alone.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Fraction.h"
#include "textnorm/itn/fr/Measure.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::RuleCase;
using testing::nothing;

// A number or a unit alone is no measure, but a "par" unit may follow the number directly: "5 /s".
// Fractions are written as spoken and not reduced, so "quatre huitièmes" stays "4/8". "demi" may
// stand without a numerator, "quart" and "tiers" may not, and a numerator of zero is refused.
TEST(FrenchMeasureAndFraction, ReadsSpokenMeasuresAndFractions) {
    const RuleCase cases[] = {
        {measure::parse, "cinq kilomètres", "5 km"},
        {measure::parse, "cent kilomètres par heure", "100 km/h"},
        {measure::parse, "moins dix degrés celsius", "-10 \u00B0C"},
        {measure::parse, "cinq centimètres", "5 cm"},
        {measure::parse, "trois pourcent", "3 %"},
        {measure::parse, "deux heures", "2 h"},
        {measure::parse, "kilomètres", nothing},
        {measure::parse, "cinq", nothing},
        {measure::parse, "beaucoup de mètres", nothing},
        {measure::parse, "dix mètres par seconde", "10 m/s"},
        {measure::parse, "cinq par kilomètre carré", "5 /km\u00B2"},
        {measure::parse, "cinq par seconde", "5 /s"},
        {measure::parse, "cinquante kilomètres par heure", "50 km/h"},
        {measure::parse, "vingt mètres carrés", "20 m\u00B2"},
        {measure::parse, "deux centimètres cubes", "2 cm\u00B3"},
        {measure::parse, "quinze degrés", "15 \u00B0"},
        {measure::parse, "zéro degré", "0 \u00B0"},
        {measure::parse, "mille deux cents mètres", "1 200 m"},
        {measure::parse, "deux virgule cinq litres", "2,5 l"},
        {measure::parse, "Cinq Kilomètres", "5 km"},
        {fraction::parse, "trois quarts", "3/4"},
        {fraction::parse, "deux et demi", "2 1/2"},
        {fraction::parse, "cinq huitièmes", "5/8"},
        {fraction::parse, "quatre huitièmes", "4/8"},
        {fraction::parse, "un et trois quarts", "1 3/4"},
        {fraction::parse, "demi", "1/2"},
        {fraction::parse, "un demi", "1/2"},
        {fraction::parse, "deux tiers", "2/3"},
        {fraction::parse, "un centième", "1/100"},
        {fraction::parse, "quart", nothing},
        {fraction::parse, "tiers", nothing},
        {fraction::parse, "zéro quart", nothing},
    };
    testing::expect_rule_cases(cases);
}

// "et" splits a whole number from its fraction, so "vingt et un quarts" is 20 and 1/4, not 21/4.
// Hyphens hold a compound denominator together: "quatre-vingt-dixièmes" is 90. The words before a
// unit must all belong to the number, so the "de" in "un million de mètres" refuses it, and a
// blank has to part number and unit. "un deuxième" and "un millième" are refused although "un
// centième" is read. The last two rows call the simple reader directly, which copes with extra
// blanks itself.
TEST(FrenchMeasureAndFraction, StagesAndTables) {
    const RuleCase cases[] = {
        // The micro sign, not the Greek mu.
        {measure::parse, "trois micromètres", "3 \u00B5m"},
        {measure::parse, "deux gigaoctets", "2 Go"},
        {measure::parse, "un kilowatt", "1 kW"},
        {measure::parse, "cent kilomètres heure", "100 km/h"},
        {measure::parse, "moins cinq mètres carrés", "-5 m\u00B2"},
        // The sign is read after the per-unit and speed stages only.
        {measure::parse, "moins cinq par seconde", nothing},
        {measure::parse, "un million de mètres", nothing},
        {measure::parse, "deux millions mètres", "2 000 000 m"},
        {measure::parse, "  trois   litres ", "3 l"},
        {measure::parse, "cinqmètres", nothing},
        {fraction::parse, "vingt et un quarts", "20 1/4"},
        {fraction::parse, "vingt et un", nothing},
        {fraction::parse, "trois dix-septièmes", "3/17"},
        {fraction::parse, "deux quatre-vingt-dixièmes", "2/90"},
        {fraction::parse, "un deuxième", nothing},
        {fraction::parse, "un millième", nothing},
        {fraction::parse, "Trois Quarts", "3/4"},
        {fraction::parse_simple_fraction, "  demi ", "1/2"},
        {fraction::parse_simple_fraction, "deux   quarts", "2/4"},
    };
    testing::expect_rule_cases(cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
