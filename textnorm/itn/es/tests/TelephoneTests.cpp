/*
 * Runs spoken Spanish phone numbers through telephone::parse and compares each with its written
 * form, or with nothing where the text must not be read as a number.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Telephone.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishTelephone, ReadsSpokenNumbers) {
    // The digit count picks the grouping: seven digits split 3-4, eight split 4-4, nine split
    // 3-3-3. A lone "cinco" gives nothing while "cinco cinco" gives "55", and an extension needs a
    // number before it.
    const TextCase cases[] = {
        {"cinco cinco cinco uno dos tres cuatro", "555-1234"},
        {"seis uno dos tres cuatro cinco seis siete ocho", "612-345-678"},
        {"cincuenta y cinco doce treinta y cuatro cero nueve", "5512-3409"},
        {"triple cinco uno dos tres cuatro", "555-1234"},
        {"más uno cinco cinco cinco uno dos tres cuatro cinco seis siete", "+1-555-123-4567"},
        {"más treinta y cuatro seis uno dos tres cuatro cinco seis siete ocho", "+34-612-345-678"},
        {"cinco cinco cinco uno dos tres cuatro extensión doce", "555-1234 ext. 12"},
        {"doscientos uno", nothing},
        {"cinco", nothing},
        {"extensión doce", nothing},
        {"cinco cinco", "55"},
        {"más cinco", nothing},
        {"cinco cinco extensión manzana", nothing},
        {"cinco cinco extensión uno extensión dos", nothing},
        {"  Cinco Cinco Cinco Uno Dos Tres Cuatro ", "555-1234"},
    };
    testing::expect_cases(telephone::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
