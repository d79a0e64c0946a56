/*
 * Checks which digit strings count as telephone numbers and how they are read in Mandarin. One
 * table feeds the examples and the whole-token checks, and its refused rows mark the border with
 * plain numbers.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// Digits are read singly and a leading "+" as "jia". Separators in the text become commas in the
// reading, so "+86 138 0013 8000" has three pauses while "+8613912345678" has none.
constexpr Case kTelephone[] = {
    {"010-1234-5678", "ling yi ling, yi er san si, wu liu qi ba"},
    {"+86 138 0013 8000", "jia ba liu, yi san ba, ling ling yi san, ba ling ling ling"},
    {"+ 86 138 0013 8000", "jia ba liu, yi san ba, ling ling yi san, ba ling ling ling"},
    {"12+34-567", "yi er san si, wu liu qi"},
    {"1234567", nothing},
    // A bare run of 10 to 15 digits is a number to dial.
    {"0312345678", "ling san yi er san si wu liu qi ba"},
    {"13912345678", "yi san jiu yi er san si wu liu qi ba"},
    {"+8613912345678", "jia ba liu yi san jiu yi er san si wu liu qi ba"},
    {"031234567", nothing},
    {"1234567890123456", nothing},
    {"12-345", nothing},
    {"03/1234/5678", nothing},
    {"03-1234-5678 ext", nothing},
    // A number, for the cardinal rule.
    {"-9223372036854775808", nothing},
    {"1 000 000", nothing},
};

TEST(ChineseTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(ChineseTelephone, WholeToken) {
    expect_whole_tokens(telephone::parse, kTelephone);
    expect_refused_with_suffix(telephone::parse, kTelephone, "\u5F00\u4F1A");
}

}  // namespace
}  // namespace lexwright::tn::zh
