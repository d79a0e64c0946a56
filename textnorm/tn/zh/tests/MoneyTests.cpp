/*
 * Checks how amounts of money are read in Mandarin, with the currency written as a sign in front
 * or as a character behind. One table supplies the examples and the whole-token checks, which also
 * try foreign suffixes and numbers glued together.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// Yuan amounts split into yuan, jiao and fen, and zero parts are left out: 0.05 is just "wu fen".
// Digits past the second are cut, not rounded, so 1.999 gives 1 yuan, 9 jiao, 9 fen. Dollar
// amounts stay decimal, filled up to two places, so "$2.5" reads like "$2.50".
constexpr Case kMoney[] = {
    {"\u00A5100", "yi bai yuan"},
    {"100\u5143", "yi bai yuan"},
    {"\u00A5 100", "yi bai yuan"},
    {"\u00A512.34", "shi er yuan san jiao si fen"},
    {"12.5\u5143", "shi er yuan wu jiao"},
    {"\u00A50.5", "wu jiao"},
    {"\u00A50.05", "wu fen"},
    {"\u00A51.00", "yi yuan"},
    {"\u00A50.00", "ling yuan"},
    {"\u00A5.0", "ling yuan"},
    {"\u00A51.999", "yi yuan jiu jiao jiu fen"},
    {"$5", "wu meiyuan"},
    {"$1.05", "yi dian ling wu meiyuan"},
    {"$2.50", "er dian wu ling meiyuan"},
    {"$2.5", "er dian wu ling meiyuan"},
    {"$2.00", "er meiyuan"},
    {"\u20AC3", "san ouyuan"},
    {"\u00A34", "si yingbang"},
    {"\u00A55wan", "wu wan yuan"},
    {"\u00A51.5yi", "yi dian wu yi yuan"},
    {"$3wan", "san wan meiyuan"},
    {"\u00A5wan", nothing},
    {"1,000\u5143", nothing},
    {"1 000\u5143", nothing},
    {"\u00A51,000", "yi qian yuan"},
    {"\u00A5", nothing},
    {"$", nothing},
    {"\u5143", nothing},
    {"5 dollars", nothing},
    {"\u00A55.5.5", nothing},  // three numbers, not 555
    {"\u00A51,5", nothing},    // "," is no decimal point
    {"\u00A5.5wan", nothing},
    {"\u00A599999999999999999999", nothing},
};

TEST(ChineseMoney, Examples) { expect_cases(money::parse, kMoney); }

TEST(ChineseMoney, WholeToken) {
    expect_whole_tokens(money::parse, kMoney);
    expect_refused_with_suffix(money::parse, kMoney, "\u5F00\u4F1A");
    expect_refused_with_suffix(money::parse, kMoney, "\u3067\u3059");
    expect_no_glued_numbers(money::parse, "\u00A5");
    expect_no_glued_numbers(money::parse, "$", "wan");
}

}  // namespace
}  // namespace lexwright::tn::zh
