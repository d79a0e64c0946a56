/*
 * Checks three small readers: punctuation names to marks, spelled letters or a number with a mark
 * to a compact form, and spoken fractions to numerator and denominator. They share the table
 * layout but are called separately.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Word.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

// Spaces around a name are ignored, but a doubled space inside it breaks the match.
TEST(EnglishPunctuation, ReadsSpokenNames) {
    const TextCase cases[] = {
        {"Question Mark", "?"},
        {" comma ", ","},
        {"dot", "."},
        {"full stop", nothing},
        {"back slash", "\\"},
        {"double quote", "\""},
        {"pipe", "|"},
        {"ellipsis", "..."},
        {"question  mark", nothing},
    };
    testing::expect_cases(punctuation::parse, cases);
}

// Letters must be spoken one by one, so "ab twelve" is refused, and they keep their case. Before a
// mark, "five" becomes a digit while "zero" and "Twelve" stay as written.
TEST(EnglishWord, ReadsLetterNumberWordsAndMarks) {
    const TextCase cases[] = {
        {"b twelve", "b12"},
        {"X Y twenty", "XY20"},
        {"a b c twenty", "abc20"},
        {"a b twenty five", nothing},
        {"ab twelve", nothing},
        {"five.", "5 ."},
        {"twenty one!", "21 !"},
        {"Twelve.", "Twelve ."},
        {"zero!", "zero !"},
        {".", nothing},
        {"five", nothing},
        {"minus five?", "-5 ?"},
        {"apple.", nothing},
        {"b ten quintillion", nothing},
        {"b sextillion", nothing},
    };
    testing::expect_cases(word::parse, cases);
}

// Fractions are not reduced: 5/100 stays as spoken. A singular denominator needs the numerator
// one, and "one hundredth" is left out, being an ordinal too.
TEST(EnglishFraction, ReadsSpokenFractions) {
    const TextCase cases[] = {
        {"three quarters", "3/4"},
        {"one quarter", "1/4"},
        {"one half", "1/2"},
        {"three halves", "3/2"},
        {"two thirds", "2/3"},
        {"five hundredths", "5/100"},
        {"three quarter", nothing},
        {"one hundredth", nothing},
        {"zero thirds", nothing},
        {"two seconds", nothing},
        {"half", nothing},
        {"One Third", "1/3"},
        {"one thirds", "1/3"},
        {"twenty one ninetieths", "21/90"},
        {"two billionths", "2/1000000000"},
        {"ten quintillion thirds", nothing},
    };
    testing::expect_cases(fraction::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
