/*
 * Checks the number words that the Mandarin rules build on, then the cardinal and ordinal rules
 * themselves. The first tests compare whole values, four-digit groups and single digits with their
 * words; the later ones run tables of accepted and refused text through the two rules, first as
 * examples and then as whole tokens.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Ordinal.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// INT64_MAX without its last digit, in groups of four digits: 922 jing, 3372 zhao, 368 yi, 5477
// wan, 580_. The space at the end lets the last word be joined on directly.
constexpr std::string_view kMaxHead =
    "jiu bai er shi er jing san qian san bai qi shi er zhao san bai liu shi ba yi wu qian si bai qi shi qi wan wu qian "
    "ba bai ling ";

TEST(MandarinNumberWords, Values) {
    // INT64_MIN has its own row because its magnitude, 9223372036854775808, has no positive
    // std::int64_t, so negating it in that type would overflow.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "ling"}, {10, "shi"}, {11, "shi yi"}, {20, "er shi"}, {99, "jiu shi jiu"}, {100, "yi bai"},
        {101, "yi bai ling yi"}, {110, "yi bai yi shi"}, {1001, "yi qian ling yi"}, {2000, "er qian"},
        {-5, "fu wu"}, {10000, "yi wan"}, {10001, "yi wan ling yi"}, {10010, "yi wan ling shi"},
        {11000, "yi wan yi qian"}, {100000, "shi wan"}, {1000000, "yi bai wan"}, {10000000, "yi qian wan"},
        {100000000, "yi yi"}, {100010000, "yi yi yi wan"}, {1000000000, "shi yi"}, {100000000000, "yi qian yi"},
        {1000000000001, "yi zhao ling yi"}, {10000000000000, "shi zhao"}, {10000000000000000, "yi jing"},
        {123456789, "yi yi er qian san bai si shi wu wan liu qian qi bai ba shi jiu"},
        {INT64_MAX, std::string(kMaxHead) + "qi"},
        {INT64_MIN, "fu jiu bai er shi er jing san qian san bai qi shi er zhao san bai liu shi ba yi wu qian si bai qi "
                    "shi qi wan wu qian ba bai ling ba"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    // One group of up to four digits, without its scale word. A ten drops its "yi" when it opens
    // the group, so 15 is "shi wu", but keeps it after a higher digit, as in 1015. Zero gives
    // empty text; the word "ling" for a lone 0 comes from number_to_words.
    const std::pair<std::uint32_t, std::string_view> groups[] = {
        {0, ""}, {15, "shi wu"}, {105, "yi bai ling wu"}, {1005, "yi qian ling wu"}, {1010, "yi qian ling yi shi"},
        {1015, "yi qian ling yi shi wu"}, {1234, "yi qian er bai san shi si"}, {2305, "er qian san bai ling wu"},
        {3000, "san qian"}};
    for (const auto& [v, words] : groups) EXPECT_EQ(group_to_words(v), words) << v;
    // UINT64_MAX lies beyond the signed range, so it goes to the unsigned function. Its top group
    // is 1844, and the ten characters compared cover "yi qian" and the start of "ba bai".
    EXPECT_EQ(unsigned_to_words(UINT64_MAX).substr(0, 10), "yi qian ba");
}

TEST(MandarinNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "er ling er si");
    // Each ASCII digit is read alone, so leading zeros stay. Other characters, the full-width
    // digit included, add no word, and text without digits gives an empty string.
    EXPECT_EQ(spell_digits("4-2"), "si er");
    EXPECT_EQ(spell_digits("0042"), "ling ling si er");
    EXPECT_EQ(spell_digits("abc"), "");
    EXPECT_EQ(spell_digits("\uFF11"), "");
    EXPECT_EQ(digit_words("7a0"), (std::vector<std::string_view>{"qi", "ling"}));
}

// 9223372036854775808 is one more than INT64_MAX and is refused rather than wrapped. A single
// space may group thousands, as in "12 345", but a comma followed by a space separates two
// numbers.
constexpr Case kCardinal[] = {
    // Fractions, the denominator first.
    {"3/4", "si fen zhi san"}, {"1/2", "er fen zhi yi"}, {"15/100", "yi bai fen zhi shi wu"},
    {"0/4", nothing}, {"3/0", nothing}, {"03/4", nothing}, {"100/200", nothing}, {"3/4/5", nothing},
    {"-0", "fu ling"},
    {"1,000", "yi qian"},
    {"12 345", "yi wan er qian san bai si shi wu"},
    {"9223372036854775808", nothing},
    {"12a", nothing},
    {"12.5", "yi bai er shi wu"},
    {"1,234", "yi qian er bai san shi si"},
    {"1.234", "yi qian er bai san shi si"},
    {"007", "qi"},
    {"-", nothing},
    {"--5", nothing},
    {"1, 5", nothing},   // two numbers of a list
    {"3 4 5", nothing},  // three numbers side by side
};

TEST(MandarinCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

// The English ending need not agree with the digit, so "1th" and "2st" are read, but it must be
// lower case and touch the number. Zero and negative numbers have no ordinal, and the Chinese
// prefix cannot be combined with an English ending.
constexpr Case kOrdinal[] = {
    {"\u7B2C3", "di san"},
    {"\u7B2C 12", "di shi er"},
    {"21st", "di er shi yi"},
    {"100th", "di yi bai"},
    {"1st", "di yi"},
    {"1th", "di yi"},
    {"2st", "di er"},
    {"11st", "di shi yi"},
    {"1 st", nothing},
    {"\u7B2C", nothing},
    {"\u7B2C0", nothing},
    {"0th", nothing},
    {"\u7B2C3rd", nothing},
    {"th", nothing},
    {"-1st", nothing},
    {"1ST", nothing},
};

TEST(MandarinOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }

TEST(MandarinRules, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    expect_whole_tokens(ordinal::parse, kOrdinal);
    expect_no_glued_numbers(cardinal::parse);
}

}  // namespace
}  // namespace lexwright::tn::zh
