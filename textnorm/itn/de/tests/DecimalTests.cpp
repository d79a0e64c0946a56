/*
 * Pins how spoken German decimals are written: digits with a decimal comma, and a large scale such
 * as "millionen" left as a word behind them. Both tables run through the same rule; the first
 * covers the forms and refusals, the second upper case, blanks and endings.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

// Words after "komma" are read one digit at a time, so "eins vier" gives 14 behind the comma and
// "zehn" is refused. The part before it must be a number by itself: "einhundert" is one, a bare
// "hundert" is not. A missing whole part is written as 0.
TEST(GermanDecimal, ReadsSpokenDecimals) {
    const TextCase cases[] = {
        {"drei komma eins vier", "3,14"},
        {"null komma fünf", "0,5"},
        {"komma fünf", "0,5"},
        {"minus eins komma fünf", "-1,5"},
        {"zwei komma fünf millionen", "2,5 millionen"},
        {"eins komma zwei tausend", "1,2 tausend"},
        {"drei millionen", "3 millionen"},
        {"zwei milliarden", "2 milliarden"},
        {"zweikommafünf", "2,5"},
        {"dreitausend komma fünf", "3000,5"},
        {"einhundert komma fünf", "100,5"},
        {"hundert komma fünf", nothing},
        {"drei billiarden", nothing},
        {"millionen", nothing},
        {"minus drei millionen", nothing},
        {"drei komma", nothing},
        {"drei komma zehn", nothing},
    };
    testing::expect_cases(decimal::parse, cases);
}

// Zeros behind the comma must survive, "null null sieben" being 007, and the scale word keeps the
// singular or plural it was said in.
TEST(GermanDecimal, CaseAndScaleEndings) {
    const TextCase cases[] = {
        {"  Drei Komma Eins  ", "3,1"},
        {"drei komma null null sieben", "3,007"},
        {"drei komma fünf milliarde", "3,5 milliarde"},
        {"drei komma fünf trillionen", "3,5 trillionen"},
        {"drei komma ein", "3,1"},
        {"drei komma eine", nothing},
        {"zwei million", "2 million"},
    };
    testing::expect_cases(decimal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
