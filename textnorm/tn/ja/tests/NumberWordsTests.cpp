/*
 * Checks the functions that turn integers and digit strings into romanised Japanese. The cases
 * follow the number from a single digit through groups of four digits up to the 64-bit limits,
 * where the reading switches from scale words to single digits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja {
namespace {

// The reading of 9999, the largest four-digit group, reused to build the largest value that still
// has scale words.
constexpr std::string_view kNines = "kyuu sen kyuu hyaku kyuu juu kyuu";

TEST(JapaneseNumberWords, Values) {
    // A std::string, because the concatenations in the table start from it.
    const std::string nines(kNines);
    // A leading one is unsaid before "hyaku" and "sen" but said before "man" and "oku": 1111
    // starts with "sen", 10000 is "ichi man". 1000100000000 is 10001 times oku, hence "ichi man
    // ichi oku". INT64_MIN is there because its magnitude does not fit in int64_t, so plain
    // negation would overflow.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "zero"}, {7, "nana"}, {9, "kyuu"}, {-5, "mainasu go"},
        {10, "juu"}, {14, "juu yon"}, {20, "ni juu"}, {99, "kyuu juu kyuu"},
        {100, "hyaku"}, {300, "sanbyaku"}, {600, "roppyaku"}, {800, "happyaku"}, {200, "ni hyaku"}, {101, "hyaku ichi"},
        {1000, "sen"}, {3000, "sanzen"}, {8000, "hassen"}, {2024, "ni sen ni juu yon"}, {1111, "sen hyaku juu ichi"},
        {10000, "ichi man"}, {12345, "ichi man ni sen sanbyaku yon juu go"}, {100000, "juu man"},
        {100000000, "ichi oku"},
        {123456789, "ichi oku ni sen sanbyaku yon juu go man roku sen nana hyaku hachi juu kyuu"},
        {1000000000000, "ichi man oku"}, {1000100000000, "ichi man ichi oku"}, {20000000000000, "ni juu man oku"},
        {9999999999999999, nines + " man " + nines + " oku " + nines + " man " + nines},
        // Beyond the "man oku" groups there are no words: the digits are read one by one.
        {10000000000000000, "ichi zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero"},
        {INT64_MIN, "mainasu kyuu ni ni san san nana ni zero san roku hachi go yon nana nana go hachi zero hachi"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    EXPECT_EQ(group_to_words(1), "ichi");
    EXPECT_EQ(group_to_words(9999), kNines);
    // UINT64_MAX starts with the digits 1, 8, 4; thirteen characters end inside "yon", enough to
    // show the digit-by-digit reading.
    EXPECT_EQ(positive_to_words(UINT64_MAX).substr(0, 13), "ichi hachi yo");
}

TEST(JapaneseNumberWords, SpellDigits) {
    // The hyphen leaves no pause or word. Digits outside ASCII, such as U+0663 below, are skipped
    // like letters.
    EXPECT_EQ(spell_digits("03-1234"), "zero san ichi ni san yon");
    EXPECT_EQ(spell_digits("abc"), "");
    EXPECT_EQ(spell_digits("\u0663"), "");
}

}  // namespace
}  // namespace lexwright::tn::ja
