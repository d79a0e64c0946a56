/*
 * Checks spoken Spanish ordinals, written as digits with a raised ending that follows the gender
 * or the short form of the last word.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Ordinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishOrdinal, ReadsSpokenOrdinals) {
    // Ordinals below ten stay words. From ten on the last word picks the ending: "primero" gives
    // "21.º", "segunda" gives "32.ª", "tercer" gives "23.ᵉʳ". A leading "(a)" is kept.
    const TextCase cases[] = {
        {"primero", "primero"},
        {"tercera", "tercera"},
        {"noveno", "noveno"},
        {"décimo", "10.º"},
        {"décima", "10.ª"},
        {"decimoprimer", "11.ᵉʳ"},
        {"vigésimo primero", "21.º"},
        {"trigésima segunda", "32.ª"},
        {"vigésimo tercer", "23.ᵉʳ"},
        {"décimo tercero", "13.º"},
        {"(a) décimo", "(a) 10.º"},
        {"(a) primero", nothing},
        {"(a)", nothing},
        {"vigésimo cinco", nothing},
        {"centésimo", "100.º"},
        {"  Vigésimo Primero ", "21.º"},
        {"DÉCIMA", "10.ª"},
        {"(b) vigésima segunda", "(b) 22.ª"},
    };
    testing::expect_cases(ordinal::parse, cases);
}

// The words name one number, from the largest place down; they are not merely added.
TEST(SpanishOrdinal, WordsNameOneNumber) {
    // "undécimo" fills both tens and units, so it may follow "centésimo" (100 + 11 = 111) but not
    // "décimo", and no unit may follow it.
    const TextCase cases[] = {
        {"primero segundo", nothing},
        {"segundo primero", nothing},
        {"vigésimo décimo", nothing},
        {"décimo undécimo", nothing},
        {"undécimo primero", nothing},
        {"vigésimo vigésimo", nothing},
        {"vigésimo primero", "21.º"},
        {"centésimo vigésimo primero", "121.º"},
        {"centésimo décimo", "110.º"},
        {"centésimo undécimo", "111.º"},
        {"centésima primera", "101.ª"},
    };
    testing::expect_cases(ordinal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
