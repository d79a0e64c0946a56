/*
 * Checks that the spoken name of a punctuation mark gives the mark itself.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

// Case and outer blanks are ignored, but the name must be the whole text: "punto final" gives
// nothing although "punto" is known.
TEST(SpanishPunctuation, WritesMarks) {
    const TextCase cases[] = {
        {"Punto y coma", ";"},
        {"punto", "."},
        {"Guión", "-"},
        {"punto final", nothing},
        {"  signo de INTERROGACIÓN ", "?"},
        {"signo de exclamación", "!"},
        {"dos puntos", ":"},
        {"coma", ","},
        {"guion", nothing},
    };
    testing::expect_cases(punctuation::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
