/*
 * Checks that money::parse reads exactly one spoken amount and writes it with its currency.
 * Amounts may be whole, decimal, scaled by a word such as "million", or joined with cents. The
 * later tables fix the range of cents, how "hundred" multiplies, the 64-bit limit and the spelling
 * of the scale word.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishMoney, ReadsSpokenAmounts) {
    // Cents fill two digits, so "one dollar and five cents" is $1.05, while a spoken decimal is
    // copied unpadded: "one point five dollars" is $1.5. A number after the dollars is cents even
    // without the word. "five fifty" joins 5 and 50 into 550. "one dollars" and "two cent" are
    // refused, yet "five dollar" is accepted. Yuan stays a word after the amount where the other
    // currencies put a symbol first.
    const TextCase cases[] = {
        {"five dollars", "$5"},
        {"one dollar", "$1"},
        {"five dollar", "$5"},
        {"one dollars", nothing},
        {"twelve hundred dollars", "$1200"},
        {"five fifty dollars", "$550"},
        {"one hundred dollars", "$100"},
        {"five dollars and twenty cents", "$5.20"},
        {"one dollar and five cents", "$1.05"},
        {"ten united states dollars and one cent", "$10.01"},
        {"five dollars twenty cents", "$5.20"},
        {"five dollars twenty", "$5.20"},
        {"five dollars one hundred", nothing},
        {"one point five dollars", "$1.5"},
        {"point five dollars", "$.5"},
        {"one point twenty dollars", nothing},
        {"five million dollars", "$5 million"},
        {"one point five billion dollars", "$1.5 billion"},
        {"Five Million Dollars", "$5 Million"},
        {"five billion won", "₩5 billion"},
        {"two million yen", "¥2 million"},
        {"three billion yuan", "3 billion yuan"},
        {"one point five billion yuan", "1.5 billion yuan"},
        {"one cent", "$0.01"},
        {"five cents", "$0.05"},
        {"two cent", nothing},
        {"five euros", nothing},
        {"fifty cents", "$0.50"},
        {"  Five Dollars  ", "$5"},
        {"nine ninety nine dollars", "$999"},
        {"one point five point five million dollars", nothing},
        // One amount: a second currency or cent word, or a second number, is a second amount.
        {"five dollars, ten dollars, fifteen dollars", nothing},
        {"five dollars ten dollars", nothing},
        {"five cents and ten cents", nothing},
        {"five million won two million won", nothing},
        {"three and four dollars", nothing},
        {"ten eleven dollars", nothing},
    };
    testing::expect_cases(money::parse, cases);
}

// Cents are 0 to 99 in every form that reads them.
TEST(EnglishMoney, CentsStayBelowOneHundred) {
    // One hundred cents is refused, not carried over into a dollar, and the refusal covers the
    // whole text, so the dollars before it are not returned alone.
    const TextCase cases[] = {
        {"one hundred cents", nothing},
        {"five dollars and one hundred twenty cents", nothing},
        {"five dollars one hundred twenty cents", nothing},
        {"five dollars one hundred", nothing},
        {"ninety nine cents", "$0.99"},
        {"five dollars and ninety nine cents", "$5.99"},
        {"five dollars and zero cents", "$5.00"},
        {"five dollars twenty", "$5.20"},
    };
    testing::expect_cases(money::parse, cases);
}

// Only a number below one hundred before "hundred" is multiplied by it.
TEST(EnglishMoney, HundredMultipliesOnlyASmallPrefix) {
    // In "two thousand five hundred" only the 5 is multiplied: 2000 + 5 x 100 = 2500. Multiplying
    // everything read so far would give 2005 x 100 = 200500. "ninety nine hundred" is the largest
    // prefix allowed, 99 x 100 = 9900.
    const TextCase cases[] = {
        {"two thousand five hundred dollars", "$2500"},
        {"one thousand nine hundred dollars", "$1900"},
        {"twelve hundred dollars", "$1200"},
        {"ninety nine hundred dollars", "$9900"},
        {"one hundred dollars", "$100"},
    };
    testing::expect_cases(money::parse, cases);
}

// An amount too large refuses the text even when valid cents follow it, or when a scale word would
// have been kept as a word.
TEST(EnglishMoney, ValuesBeyondSixtyFourBitsGiveNothing) {
    const TextCase cases[] = {
        {"ten quintillion dollars", nothing},
        {"ten quintillion billion won", nothing},
        {"ten quintillion dollars and five cents", nothing},
        {"nine quintillion dollars", "$9000000000000000000"},
    };
    testing::expect_cases(money::parse, cases);
}

// "İ" takes more bytes once lower-cased, so positions found in a lower-cased copy do not fit the
// original text. "BilLion" must come back with its own capitals.
TEST(EnglishMoney, ScaleWordIsCutFromTheTextAsWritten) {
    const TextCase cases[] = {
        {"İİ five MILLION dollars", nothing},
        {"five BilLion dollars", "$5 BilLion"},
    };
    testing::expect_cases(money::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
