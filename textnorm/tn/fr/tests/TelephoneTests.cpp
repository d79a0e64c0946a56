/*
 * Pins which digit strings are read as phone numbers, digit by digit with a comma between groups,
 * and which are left to other rules. One table feeds both the exact and the whole-token test.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

// Punctuation does not always set the spoken groups: "12+34-567" is read as four digits and then
// three. The bare run "0312345678" is declined here.
constexpr Case kTelephone[] = {
    {"01 23 45 67 89", "zero un, deux trois, quatre cinq, six sept, huit neuf"},
    {"+33 1 23 45 67 89", "plus trois trois, un, deux trois, quatre cinq, six sept, huit neuf"},
    {"+ 33 1 23 45 67 89", "plus trois trois, un, deux trois, quatre cinq, six sept, huit neuf"},
    {"(01) 23.45.67.89", "zero un, deux trois, quatre cinq, six sept, huit neuf"},
    {"12+34-567", "un deux trois quatre, cinq six sept"},
    {"1234567", nothing},
    {"0312345678", nothing},
    {"12-345", nothing},
    {"03/1234/5678", nothing},
    {"03-1234-5678 ext", nothing},
    // A number, for the cardinal rule.
    {"1 000 000", nothing},
    {"-1 000 000", nothing},
};

TEST(FrenchTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(FrenchTelephone, WholeToken) { expect_whole_tokens(telephone::parse, kTelephone); }

}  // namespace
}  // namespace lexwright::tn::fr
