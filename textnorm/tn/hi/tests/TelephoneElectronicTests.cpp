/*
 * Pins the Hindi telephone and electronic address rules with tables of written text and expected
 * words, where "nothing" marks text that the rule has to refuse. Each table is used by an example
 * test and a whole-token test, so a new row has to hold in both.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

// The commas in the expected words show where the digits are grouped. A blank, hyphen, point or
// bracket ends a group, while a "+" between digits vanishes without ending one: "12+34" stays "ek
// do teen chaar". Only a leading "+" is spoken, and a blank after it changes nothing.
constexpr Case kTelephone[] = {
    {"+91 98765 43210", "plus nau ek, nau aath saat chhah paanch, chaar teen do ek shunya"},
    {"(011) 2345-6789", "shunya ek ek, do teen chaar paanch, chhah saat aath nau"},
    {"98765-43210", "nau aath saat chhah paanch, chaar teen do ek shunya"},
    {"12+34 567 89", "ek do teen chaar, paanch chhah saat, aath nau"},
    {"+ 91 98765 43210", "plus nau ek, nau aath saat chhah paanch, chaar teen do ek shunya"},
    {"1.234567", "ek, do teen chaar paanch chhah saat"},
    // A bare run of 10 to 15 digits is a number to dial.
    {"9876543210", "nau aath saat chhah paanch chaar teen do ek shunya"},
    {"987654321", nothing},
    {"123-456", nothing},
    {"98765/43210", nothing},
    {"98765 4321a", nothing},
    // A number, for the cardinal rule.
    {"1 000 000", nothing},
    {"-1234567", nothing},
};

TEST(HindiTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(HindiTelephone, WholeToken) { expect_whole_tokens(telephone::parse, kTelephone); }

constexpr Case kElectronic[] = {
    {"raj.kumar@xyz", "r a j dot k u m a r at x y z"},
    {"A_B@q.r", "a underscore b at q dot r"},
    {"a+b@c", "a b at c"},
    {"user2@c", "u s e r do at c"},
    {"@ab", nothing},
    {"ab@", nothing},
    {"a@b@c", nothing},
    {"www.abc", "w w w dot a b c"},
    {"https://a/b-c", "h t t p s colon slash slash a slash b dash c"},
    {"HTTP://X", "h t t p colon slash slash x"},
    {"http://", "h t t p colon slash slash"},
    {"ftp://a.b", nothing},
    {"abc.def", nothing},
    {"a~b:c@d..e", "a tilde b colon c at d dot  dot e"},
    // Mended: an address with a blank inside was spelled whole, the words around it lost.
    {"raj @ xyz", nothing},
    {"www.abc def", nothing},
};

TEST(HindiElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(HindiElectronic, WholeToken) { expect_whole_tokens(electronic::parse, kElectronic); }

}  // namespace
}  // namespace lexwright::tn::hi
