/*
 * Checks spoken decimals, written with a comma and with digits in groups of three, and the integer
 * reader beside them. The rows also fix which texts decimal::parse leaves alone, such as the plain
 * numbers "deux" and "mille".
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

// Groups are counted away from the comma on both sides: 14159 after it becomes "141 59", and 1200
// before it becomes "1 200". A scale such as "millions" stays a word and keeps the capitals of the
// input. The whole part may be missing, as in ",5".
TEST(FrenchDecimal, ReadsSpokenDecimals) {
    const TextCase cases[] = {
        {"deux virgule cinq", "2,5"},
        {"trois virgule un quatre", "3,14"},
        {"zéro virgule cinq", "0,5"},
        {"zero virgule cinq", "0,5"},
        {"trois virgule un quatre un cinq neuf", "3,141 59"},
        {"moins deux virgule cinq", "-2,5"},
        {"virgule cinq", ",5"},
        {"mille deux cent virgule cinq", "1 200,5"},
        {"deux virgule vingt-cinq", "2,25"},
        {"deux virgule vingt cinq", "2,25"},
        {"deux virgule zero cinq", "2,05"},
        {"deux virgule cinq millions", "2,5 millions"},
        {"trois millions", "3 millions"},
        {"deux mille", nothing},  // a number the cardinal reads: 2000
        {"Deux Millions", "2 Millions"},
        {"mille", nothing},
        {"deux", nothing},
    };
    testing::expect_cases(decimal::parse, cases);
}

// The part after the comma must be there and be readable. "mille" may follow a decimal as a scale,
// though "deux mille" alone is refused.
TEST(FrenchDecimal, GroupsAndScales) {
    const TextCase cases[] = {
        {"un million deux cent trente-quatre mille cinq cent soixante-sept virgule un", "1 234 567,1"},
        {"Deux Virgule Cinq MILLIARDS", "2,5 MILLIARDS"},
        {"deux virgule douze", "2,12"},
        {"deux virgule", nothing},
        {"deux virgule chat", nothing},
        {"moins virgule cinq", "-,5"},
        {"trois virgule cinq mille", "3,5 mille"},
    };
    testing::expect_cases(decimal::parse, cases);
}

// Unlike cardinal::words_to_number, this one trims, folds case and gives zero as a value.
TEST(FrenchDecimal, WordsToInteger) {
    EXPECT_EQ(decimal::words_to_integer(" Zéro "), 0);
    EXPECT_EQ(decimal::words_to_integer("mille deux cent"), 1200);
    EXPECT_FALSE(decimal::words_to_integer("").has_value());
    EXPECT_FALSE(decimal::words_to_integer("cent trillions de trillions").has_value());
    // Beyond 64 bits: a value that does not fit gives nothing.
    EXPECT_FALSE(decimal::words_to_integer("dix trillions").has_value());
}

// A ten followed by a unit is added up, so "vingt cinq" is 25 and not 205. Other neighbours are
// written one after the other: "cinq vingt" gives 520, "vingt zero" gives 200, and in "quarante
// neuf un" the 49 is complete before the 1, giving 491.
TEST(FrenchDecimal, TensAndUnitsAfterTheCommaAreOneGroup) {
    const TextCase cases[] = {
        {"deux virgule vingt cinq", "2,25"},
        {"trois virgule trente deux", "3,32"},
        {"un virgule quarante neuf un", "1,491"},
        {"zéro virgule soixante une", "0,61"},
        {"trois virgule un quatre un cinq neuf", "3,141 59"},
        {"deux virgule vingt-cinq", "2,25"},
        {"deux virgule vingt", "2,20"},
        {"deux virgule cinq vingt", "2,520"},
        {"deux virgule vingt zero", "2,200"},
        {"deux virgule vingt cinq millions", "2,25 millions"},
    };
    testing::expect_cases(decimal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
