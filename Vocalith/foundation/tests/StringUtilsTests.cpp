/*
 * Checks levenshteinDistance on strings, with and without a limit, and on vectors of words or
 * integers. For strings the unit of editing is the perceived character rather than the byte or
 * scalar; for vectors it is the whole element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/foundation/StringUtils.h"

using vocalith::StringUtils::levenshteinDistance;

// "Straße" against "Strasse" costs 2: one substitution of ß by s and one insertion. The family
// emoji is five scalars joined into one character, so deleting it costs 1.
TEST(StringUtilsTest, DistanceBetweenStringsCountsUserPerceivedCharacters) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"flaw", "lawn", 2},
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"kitten", "sitting", 3},
        {"same", "same", 0},
        // A precomposed letter and base letter + combining mark are one, equal character.
        {"caf\u00e9", "cafe\u0301", 0},
        {"cafe\u0301", "cafe", 1},
        {"e\u0301\u0302", "e", 1},
        // Multi-scalar emoji and flags are single characters.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "", 1},
        {"a\U0001F1E9\U0001F1EAb", "ab", 1},
        {"Straße", "Strasse", 2},
        {"добрый", "добро", 2},
        // CR LF is one character.
        {"a\r\nb", "ab", 1},
        {"a\r\nb", "a\nb", 1},
    };
    // Each pair is measured in both orders, as the distance must be symmetric. The limits run from
    // 0 to one past the distance: for "kitten" and "sitting" the limits 0 to 4 give 0, 1, 2, 3, 3.
    for (const auto& c : cases) {
        EXPECT_EQ(levenshteinDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(levenshteinDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
        // With a limit: the distance below it, the limit itself from there on.
        for (std::size_t limit = 0; limit <= c.distance + 1; ++limit)
            EXPECT_EQ(levenshteinDistance(c.a, c.b, limit), std::min(c.distance, limit)) << c.a << " / " << c.b;
    }
}

TEST(StringUtilsTest, DistanceBetweenSequences) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(levenshteinDistance(Words{"the", "cat", "sat"}, Words{"the", "cat", "sat"}), 0u);
    EXPECT_EQ(levenshteinDistance(Words{"the", "cat", "sat"}, Words{"a", "cat", "sat", "down"}), 2u);
    EXPECT_EQ(levenshteinDistance(Words{}, Words{"a", "b"}), 2u);
    EXPECT_EQ(levenshteinDistance(std::vector<int>{1, 2, 3, 4}, std::vector<int>{}), 4u);
    EXPECT_EQ(levenshteinDistance(std::vector<int>{1, 2, 3, 4}, std::vector<int>{2, 3, 4, 5}), 2u);
    // Swapping two neighbours costs 2, because a transposition is not a single edit here.
    EXPECT_EQ(levenshteinDistance(std::vector<int>{3, 1}, std::vector<int>{1, 3}), 2u);
}
