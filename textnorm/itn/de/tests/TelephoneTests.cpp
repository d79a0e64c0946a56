/*
 * Checks how telephone::parse groups spoken German digits and which texts give nothing; the rows
 * pair a spoken text with its expected writing and go through testing::expect_cases.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(GermanTelephone, GroupsSpokenDigits) {
    // Ten digits from a zero give four in brackets and a rest of six, split 3 and 3. The last two
    // rows have seven words, enough for a number, so "zwo" and "dreißig" are what is refused.
    const TextCase cases[] = {
        {"null drei null eins zwei drei vier", "030-1234"},
        {"eins zwei drei vier fünf sechs sieben acht", "1234-5678"},
        {"null drei null eins zwei drei vier fünf sechs sieben", "(0301) 234-567"},
        {"null eins sieben eins zwei drei vier fünf sechs sieben acht", "(0171) 234-5678"},
        {"null eins sieben eins zwei drei vier fünf sechs sieben acht neun", "(0171) 2345-6789"},
        {"eine zwei drei vier fünf sechs sieben", "123-4567"},
        {"eins zwei drei vier fünf sechs", nothing},
        {"null zwo drei vier fünf sechs sieben", nothing},
        {"null dreißig eins zwei drei vier fünf", nothing},
    };
    testing::expect_cases(telephone::parse, cases);
}

TEST(GermanTelephone, GroupSizes) {
    // An odd count puts the extra digit in the last group: nine digits split 4 and 5.
    const TextCase cases[] = {
        {"eins zwei drei vier fünf sechs sieben acht neun", "1234-56789"},
        {" Null  Eins Zwei Drei Vier Fünf Sechs\tSieben Acht Neun Null Eins Zwei ", "(0123) 4567-89012"},
    };
    testing::expect_cases(telephone::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
