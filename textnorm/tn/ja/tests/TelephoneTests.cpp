/*
 * Checks the Japanese telephone rule, which reads digits one at a time and puts a comma between
 * groups. The table also marks the border with ordinary numbers, which this rule must leave alone,
 * and its accepted rows are retried with other words attached.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

// A run of separators makes one break, so "03--1234 5678" has three groups. A "+" inside the
// number neither breaks nor speaks: "12+34-567" reads 1234 as one group. Seven digits pass with a
// hyphen but not as a bare run, and five are too few even with one.
constexpr Case kTelephone[] = {
    {"03-1234-5678", "zero san, ichi ni san yon, go roku nana hachi"},
    {"+81 90-1234-5678", "purasu hachi ichi, kyuu zero, ichi ni san yon, go roku nana hachi"},
    {"+ 81 90-1234-5678", "purasu hachi ichi, kyuu zero, ichi ni san yon, go roku nana hachi"},
    {"03--1234 5678", "zero san, ichi ni san yon, go roku nana hachi"},
    {"12+34-567", "ichi ni san yon, go roku nana"},
    {"1234567", nothing},
    // A bare run of 10 to 15 digits is a number to dial.
    {"0312345678", "zero san ichi ni san yon go roku nana hachi"},
    {"09012345678.", "zero kyuu zero ichi ni san yon go roku nana hachi."},
    {"031234567", nothing},
    {"12-345", nothing},
    {"03/1234/5678", nothing},
    {"03-1234-5678 ext", nothing},
    {"+", nothing},
    // A number, for the cardinal rule.
    {"1 000 000", nothing},
    {"-1234567", nothing},
};

TEST(JapaneseTelephone, Examples) { expect_cases(telephone::parse, kTelephone); }

TEST(JapaneseTelephone, WholeToken) {
    expect_whole_tokens(telephone::parse, kTelephone);
    expect_refused_with_suffix(telephone::parse, kTelephone, "\u3067\u3059");
}

}  // namespace
}  // namespace lexwright::tn::ja
