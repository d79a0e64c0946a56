/*
 * Checks that spoken French letter names are joined into capitals, and that one unknown word
 * refuses the whole phrase.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Word.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(FrenchLetters, SpellsLetters) {
    const TextCase cases[] = {
        {"a bé cé", "ABC"},
        {"O ka", "OK"},
        {"effe elle", "FL"},
        {" BÉ\tZÈDE  ", "BZ"},
        {"a", nothing},
        {"a bé chat", nothing},
    };
    testing::expect_cases(word::parse, cases);
}

TEST(FrenchLetters, TwoWordNames) {
    // A two-word name wins over its first word: in "i i grec" the second "i" belongs to "Y",
    // giving "IY".
    const TextCase cases[] = {
        {"double vé", "W"},
        {"i grec", "Y"},
        {"double vé i grec i", "WYI"},
        {"i i grec", "IY"},
        {"Vé Double vé", "VW"},
        {"double", nothing},
        {"a double", nothing},
        {"grec i", nothing},
    };
    testing::expect_cases(word::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
