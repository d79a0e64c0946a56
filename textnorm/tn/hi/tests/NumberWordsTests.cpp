/*
 * Pins the Hindi number words by calling their functions directly, and the cardinal rule through a
 * table of written text and expected words. The kCardinal table feeds both the example test and
 * the whole-token test, so a changed row affects both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

// The shared start of the words for INT64_MAX and INT64_MIN, whose magnitudes end in 807 and 808
// and so differ only in the last word. The closing blank is needed because that word is appended
// directly. The kharab count, 92233720, is read in pairs of digits joined by "sau": 92, 23, 37,
// 20.
constexpr std::string_view kMaxHead =
    "baanbe sau teis sau saintees sau bees kharab chhattees arab pachaasi crore saintaalees lakh pachahattar hazaar "
    "aath sau ";

TEST(HindiNumberWords, Values) {
    // The words are owned strings because two rows are joined at run time, and a view of such a
    // temporary would dangle.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "shunya"}, {7, "saat"}, {99, "ninyaanbe"}, {100, "ek sau"}, {305, "teen sau paanch"},
        {1000, "ek hazaar"}, {2024, "do hazaar chaubees"}, {100000, "ek lakh"}, {10000000, "ek crore"},
        {123456789, "baarah crore chautees lakh chhappan hazaar saat sau navaasi"}, {1000000000, "ek arab"},
        {100000000000, "ek kharab"}, {10000000000000, "ek sau kharab"}, {10000000000000000, "das sau sau kharab"},
        {-5, "rhin paanch"},
        {INT64_MAX, std::string(kMaxHead) + "saat"},
        {INT64_MIN, "rhin " + std::string(kMaxHead) + "aath"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    EXPECT_EQ(count_to_words(250), "do sau pachaas");
    // A count above 99 is split into pairs from the right: 12345 is 1, 23 and 45, with "sau" after
    // each pair but the last.
    EXPECT_EQ(count_to_words(12345), "ek sau teis sau paintaalees");
    // UINT64_MAX lies above the signed range, so it can only go through the unsigned function. Its
    // kharab count starts with 1 and then 84, which the first nine characters cover.
    EXPECT_EQ(positive_to_words(UINT64_MAX).substr(0, 9), "ek sau ch");
}

TEST(HindiNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "do shunya do chaar");
    EXPECT_EQ(spell_digits("9-1"), "nau ek");
    EXPECT_EQ(spell_digits(""), "");
    EXPECT_EQ(spell_digits("abc"), "");
    // These are Devanagari digits, not ASCII ones, so they give no words.
    EXPECT_EQ(spell_digits("\u0967\u0968"), "");
}

// A "." between digits is dropped like a group mark, so "1.5" is fifteen. 9223372036854775808 is
// one above INT64_MAX and must be refused, not wrapped.
constexpr Case kCardinal[] = {
    // Fractions: a half, and the numerator "bata" the denominator.
    {"1/2", "aadha"}, {"3/4", "teen bata chaar"}, {"1/3", "ek bata teen"}, {"1/200", nothing},
    {"42", "bayaalees"},
    {"  7 ", "saat"},
    {"1,00,000", "ek lakh"},
    {"1 000", "ek hazaar"},
    {"1.5", "pandrah"},
    {"-0", "rhin shunya"},
    {"-12", "rhin baarah"},
    {"-", nothing},
    {"+5", nothing},
    {"12a", nothing},
    {" \t ", nothing},
    {"9223372036854775808", nothing},
    {"9223372036854775807", "baanbe sau teis sau saintees sau bees kharab chhattees arab pachaasi crore saintaalees "
                            "lakh pachahattar hazaar aath sau saat"},
    {"1, 5", nothing},   // two numbers of a list
    {"3 4 5", nothing},  // three numbers side by side
};

TEST(HindiCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

TEST(HindiCardinal, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    expect_no_glued_numbers(cardinal::parse);
}

}  // namespace
}  // namespace lexwright::tn::hi
