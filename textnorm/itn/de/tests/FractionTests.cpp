/*
 * Pins how spoken German fractions are written, as numerator, slash and denominator with an
 * optional whole part and sign in front. The two tables share one rule and differ only in the
 * forms they stress.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

// In "drei zwei hundertstel" the word next to the ending multiplies it, 2 * 100, which gives
// 3/200. "drei tausendstel" is refused, although "sieben hundertstel" reads as 7/100. Before other
// endings an extra number is the whole part, as in "2 3/4", and there a zero is refused.
TEST(GermanFraction, ReadsSpokenFractions) {
    const TextCase cases[] = {
        {"drei viertel", "3/4"},
        {"ein halb", "1/2"},
        {"eine halbe", "1/2"},
        {"zwei drittel", "2/3"},
        {"null achtel", "0/8"},
        {"fünf zwölftel", "5/12"},
        {"sieben hundertstel", "7/100"},
        {"drei zwei hundertstel", "3/200"},
        {"minus drei viertel", "-3/4"},
        {"zwei drei viertel", "2 3/4"},
        {"minus eins ein halb", "-1 1/2"},
        {"eins nulltel", "1/0"},
        {"halb", nothing},
        {"drei tausendstel", nothing},
        {"eineinhalb", nothing},
        {"null drei viertel", nothing},
        {"drei viertel liter", nothing},
    };
    testing::expect_cases(fraction::parse, cases);
}

// The numerator may be zero even with a split denominator: 0 over 2 * 100 is "0/200". Words after
// the denominator refuse the whole text.
TEST(GermanFraction, SplitDenominatorsAndWholeParts) {
    const TextCase cases[] = {
        {"Drei Viertel", "3/4"},
        {"eins drei tausendstel", "1/3000"},
        {"null zwei hundertstel", "0/200"},
        {"zwanzig dreissigstel", "20/30"},
        {"dreiundzwanzig drei achtel", "23 3/8"},
        {"drei viertel zwei", nothing},
        {"minus", nothing},
        {"", nothing},
    };
    testing::expect_cases(fraction::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
