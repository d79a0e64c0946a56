/*
 * Checks the functions that turn digits and whole numbers into English words, from single digits
 * up to the largest scale, quintillion. Signed 64-bit values are read without an and, whereas the
 * 128-bit variant puts one into the last group and can give no answer. The cases concentrate on
 * the limits: zero, both ends of the signed range, and the point where the scales run out.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en {
namespace {

// The words for INT64_MAX, 9,223,372,036,854,775,807. INT64_MIN is one larger in size, so its text
// ends in eight instead of seven.
constexpr std::string_view kMaxWords =
    "nine quintillion two hundred twenty three quadrillion three hundred seventy two trillion thirty six "
    "billion eight hundred fifty four million seven hundred seventy five thousand eight hundred seven";

// Widens n before multiplying, since from 19 quintillion on the product no longer fits in 64 bits.
uint128 quintillions(std::uint64_t n) { return uint128(n) * 1000000000000000000ULL; }

TEST(EnglishNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "two zero two four");
    EXPECT_EQ(spell_digits("4-2"), "four two");
    EXPECT_EQ(spell_digits(""), "");
    EXPECT_EQ(spell_digits("abc"), "");
    EXPECT_EQ(spell_digits("0042"), "zero zero four two");
    EXPECT_EQ(spell_digits("1,5"), "one five");
    EXPECT_EQ(spell_digits("\u0661\uFF12 7"), "seven");  // other scripts' digits are no digits
    EXPECT_EQ(digit_words("7a0"), (std::vector<std::string_view>{"seven", "zero"}));
}

TEST(EnglishNumberWords, GroupWords) {
    // Zero gives empty text, so the word zero has to come from the functions above this one. A
    // group may exceed 999: 1500 is read as fifteen hundred.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, ""}, {7, "seven"}, {15, "fifteen"}, {40, "forty"}, {99, "ninety nine"}, {100, "one hundred"},
        {305, "three hundred five"}, {1500, "fifteen hundred"}, {1999, "nineteen hundred ninety nine"}};
    for (const auto& [v, words] : cases) EXPECT_EQ(group_to_words(v), words) << v;
}

TEST(EnglishNumberWords, WithoutAnd) {
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "zero"}, {21, "twenty one"}, {101, "one hundred one"}, {110, "one hundred ten"},
        {1000, "one thousand"}, {1001, "one thousand one"}, {1000000, "one million"},
        {2000017, "two million seventeen"}, {-45, "minus forty five"}};
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    EXPECT_EQ(number_to_words(INT64_MAX), kMaxWords);
    EXPECT_EQ(number_to_words(INT64_MIN),
              "minus nine quintillion two hundred twenty three quadrillion three hundred seventy two trillion "
              "thirty six billion eight hundred fifty four million seven hundred seventy five thousand eight "
              "hundred eight");
}

TEST(EnglishNumberWords, WithAndInTheLastGroup) {
    // The and appears only when the last three digits have both hundreds and a remainder: 1101
    // gets one, but 1001 and 2000100 don't. In 101000 the hundred belongs to the thousands, so it
    // gets none either.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "zero"}, {101, "one hundred and one"}, {110, "one hundred and ten"}, {120, "one hundred and twenty"},
        {300, "three hundred"}, {1001, "one thousand one"}, {1101, "one thousand one hundred and one"},
        {101000, "one hundred one thousand"}, {2000100, "two million one hundred"}, {56, "fifty six"}};
    for (const auto& [v, words] : cases) EXPECT_EQ(number_to_words_and(v), std::string(words)) << v;
    EXPECT_EQ(number_to_words_and(quintillions(1000)), "ten hundred quintillion");
    EXPECT_EQ(number_to_words_and(quintillions(1500)), "fifteen hundred quintillion");
    // The largest value with a reading. The first 39 characters stop within the top group's scale
    // word, which is enough to show that 1999 was accepted.
    EXPECT_EQ(number_to_words_and(quintillions(2000) - 1)->substr(0, 39), "nineteen hundred ninety nine quintillio");
}

// Past the last scale there are no words: nothing, never an index past the ones table.
TEST(EnglishNumberWords, NoReadingFromTwoThousandQuintillion) {
    EXPECT_EQ(number_to_words_and(quintillions(2000)), std::nullopt);
    EXPECT_EQ(number_to_words_and(quintillions(1999999)), std::nullopt);
    // Unsigned subtraction wraps round, giving the largest 128-bit value.
    EXPECT_EQ(number_to_words_and(uint128(0) - 1), std::nullopt);
}

}  // namespace
}  // namespace lexwright::tn::en
