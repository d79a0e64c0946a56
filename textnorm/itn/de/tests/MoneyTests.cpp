/*
 * Pins how spoken German amounts are written: the currency sign first, then the amount with a
 * decimal comma, then any scale word. The tables all run through one rule and separate its
 * ordinary forms, the order in which it tries them, and the limit on hundredths.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

// Hundredths are padded to two digits, so "fünf cent" becomes "€0,05", but decimals said with
// "komma" stay as spoken: "€2,5". With "und", 120 cents remain an amount of their own, "€5 und 120
// cent"; without it the text is refused.
TEST(GermanMoney, ReadsSpokenAmounts) {
    const TextCase cases[] = {
        {"drei euro", "€3"},
        {"ein dollar", "$1"},
        {"zwanzig pfund", "£20"},
        {"fünf euro zehn", "€5,10"},
        {"fünf euro zehn cent", "€5,10"},
        {"fünf euro und fünf cent", "€5,05"},
        {"zwei dollar und fünfzig cents", "$2,50"},
        {"drei pfund und zwanzig pence", "£3,20"},
        {"fünf euro und hundertzwanzig cent", "€5 und 120 cent"},
        {"fünf euro hundertzwanzig cent", nothing},
        {"fünf cent", "€0,05"},
        {"fünf dollar cent", nothing},
        {"hundertfünfzig cent", "150 cent"},
        {"zwei komma fünf euro", "€2,5"},
        {"zwei komma fünf millionen euro", "€2,5 millionen"},
        {"drei milliarden dollar", "$3 milliarden"},
        {"null komma fünf euro", nothing},
        {"euro", nothing},
        {"fünf yen", nothing},
        {"einhundertdreiundzwanzig und fünf euro", nothing},
        {"drei und vier euro", nothing},
    };
    testing::expect_cases(money::parse, cases);
}

// The small coin picks the currency when no large one is named: "pence" gives pounds. A number
// after the currency counts as hundredths even without a coin word, so "zwei euro drei" is 2 and
// 03.
TEST(GermanMoney, StagesInOrder) {
    const TextCase cases[] = {
        {"fünf millionen euro", "€5 millionen"},
        {"zwei komma fünf null dollar", "$2,50"},
        {"zwei dollar fünfzig", "$2,50"},
        {"Drei Euros", "€3"},
        {"fünf pence", "£0,05"},
        {"zwei pfund penny", nothing},
        {"drei komma zehn euro", nothing},
        {"zwei euro drei", "€2,03"},
    };
    testing::expect_cases(money::parse, cases);
}

// Keeps 120 from being written behind the comma, where "€5,120" would be a different amount. 99 is
// the largest value that still joins, as "€5,99".
TEST(GermanMoney, HundredthsAboveNinetyNineAreNoHundredths) {
    const TextCase cases[] = {
        {"fünf euro hundertzwanzig cent", nothing},
        {"zwei dollar hundertfünfzig", nothing},
        {"drei pfund einhundert pence", nothing},
        {"fünf euro und hundertzwanzig cent", "€5 und 120 cent"},
        {"fünf euro neunundneunzig cent", "€5,99"},
        {"zwei dollar neunundneunzig", "$2,99"},
        {"hundertfünfzig cent", "150 cent"},
        {"zwei dollar fünfzig", "$2,50"},
    };
    testing::expect_cases(money::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
