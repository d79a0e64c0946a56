/*
 * Pins down how spoken English numbers are read, from the word tables up to whole phrases. Most
 * cases are pairs of a phrase and its expected text, run through either the plain reader or the
 * aviation one, with "nothing" where no number may come out. The same phrase can differ between
 * the two readers, so a change to shared reading code has to satisfy both tables. Further tests
 * cover very long runs, single digit words and the filler-word filter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/WordFilters.h"
#include "textnorm/itn/testing/Cases.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;
using testing::repeated;

TEST(EnglishNumberWordTables, KeysAndValues) {
    EXPECT_EQ(lookup(cardinal::ONES, "nineteen"), 19);
    EXPECT_EQ(lookup(cardinal::TENS, "ninety"), 90);
    EXPECT_EQ(lookup(cardinal::SCALES, "lakh"), 100000);
    EXPECT_EQ(lookup(cardinal::SCALES, "crore"), 10000000);
    // 10^21 does not fit a 64-bit integer, so the expected value is multiplied up in 128 bits.
    EXPECT_TRUE(*lookup(cardinal::SCALES, "sextillion") == int128(1000000000000000000) * 1000);
    for (std::string_view no : {"Twenty", "oh", "hundreds", "twenty-one", "millions"}) {
        // Keys match exactly, so capitals, plurals and hyphenated words are not found. The test is
        // on whether a value is present, so a stored zero would count as found too.
        EXPECT_FALSE(lookup(cardinal::ONES, no) || lookup(cardinal::TENS, no) || lookup(cardinal::SCALES, no)) << no;
    }
}

// Digit words in a row are joined as text, while scale words multiply and add: "nineteen hundred
// eighty four" is 19 * 100 + 84 = 1984. A lone "zero" stays a word in its own case with the blanks
// around it trimmed, yet two of them give "00".
TEST(EnglishCardinal, ReadsSpokenNumbers) {
    const TextCase cases[] = {
        {"one hundred and twenty three", "123"},
        {"a thousand", "1000"},
        {"hundred", "100"},
        {"thousand", "1000"},
        {"one two three", "123"},
        {"zero zero seven", "007"},  // a code keeps its zeros
        {"oh one", "01"},
        {"one oh one", "101"},
        {"oh", nothing},
        {"five", "5"},
        {"zero", "zero"},
        {"ZERO", "ZERO"},
        {"  Zero ", "Zero"},
        {"zero zero", "00"},
        {"Twelve", "Twelve"},
        {"twelve", "12"},
        {"Eleven", "11"},
        {"minus five", "-5"},
        {"negative twelve", "-12"},
        {"minus", nothing},
        {"nineteen hundred eighty four", "1984"},
        {"nineteen hundred", "1900"},
        {"twenty hundred", "2000"},
        {"twenty hundred and five", "2005"},
        {"one million two hundred thousand", "1200000"},
        {"two crore", "20000000"},
        {"five lakh", "500000"},
        // Two numbers in one text are no number: their sum would be neither.
        {"twenty twenty", nothing},
        {"nineteen ninety", nothing},
        {"three and four", nothing},
        {"ten and eleven", nothing},
        {"ten eleven", nothing},
        {"five twenty", nothing},
        {"one hundred two hundred", nothing},
        {"one hundred and twenty three and four", nothing},
        {"two thousand three thousand", nothing},
        {"one million two million", nothing},
        {"one a two", nothing},
        {"one hundred and", nothing},
        {"and five", nothing},
        // "and" after a hundred or a larger scale, "a" before one, digit words in a run.
        {"one thousand and five", "1005"},
        {"a hundred and one", "101"},
        {"twenty five hundred", "2500"},
        {"one hundred ten", "110"},
        {"three four", "34"},
        {"five apples", nothing},
        {"", nothing},
        {" \t ", nothing},
        {"a and", nothing},
        {"One Hundred", "100"},
        {"nineteen hundred thousand", "2900"},
        {"one sextillion", "1000000000000000000000"},
    };
    testing::expect_cases(cardinal::parse, cases);
}

// Neighbouring groups are written side by side, so "twenty twenty" is 20 and 20, giving "2020",
// where the plain reader gives nothing. Scales still add up, as in "two thousand five". "zero" is
// taken between groups but "oh" is not.
TEST(EnglishCardinal, AviationReadsGroups) {
    const TextCase cases[] = {
        {"twenty twenty", "2020"},
        {"one twenty three", "123"},
        {"seventy five", "75"},
        {"nineteen eighty four", "1984"},
        {"nineteen zero five", "1905"},
        {"nineteen oh five", nothing},
        {"one two three", "123"},
        {"two thousand five", "2005"},
        {"nineteen", "19"},
        {"minus twenty twenty", "-2020"},
        {"three and four", nothing},
        {"one hundred and five", "105"},
    };
    testing::expect_cases(cardinal::parse_aviation, cases);
}

// Runs that do not fit 128 bits give nothing, never a wrapped value.
TEST(EnglishCardinal, OverflowGivesNothing) {
    EXPECT_EQ(cardinal::parse(repeated("nine", 40)), nothing);
    // Length alone is no overflow: forty zeros still have the value 0, and they come out as one
    // "0", unlike the short code "00".
    EXPECT_EQ(cardinal::parse(repeated("zero", 40)), "0");
    EXPECT_EQ(cardinal::parse(repeated("nine", 39)), nothing);  // above 2^127
    // The limit, 2^127, is about 1.7 * 10^38. Thirty-eight ones stay below it, and thirty-nine
    // nines are above it.
    EXPECT_EQ(cardinal::parse(repeated("one", 38)), std::string(38, '1'));
    EXPECT_EQ(cardinal::parse_aviation(repeated("ninety nine", 20)), nothing);
    EXPECT_EQ(cardinal::parse_aviation(repeated("nine", 40)), nothing);
    // Scale words heaped on one another, or numbers one after another, are no one number: the
    // reader refuses them however long they run, before any sum could wrap.
    EXPECT_EQ(cardinal::parse(repeated("hundred", 20)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("hundred", 19)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("hundred", 10) + " sextillion"), nothing);
    EXPECT_EQ(cardinal::parse(repeated("ninety", 100000)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("nineteen hundred", 50000) + " five"), nothing);
    // 1900 and 2000 are two numbers side by side, so they are refused although their sum would fit
    // easily.
    EXPECT_EQ(cardinal::parse("nineteen hundred twenty hundred five"), nothing);
    // The largest number the scales spell fits.
    EXPECT_EQ(cardinal::parse("nine hundred ninety nine sextillion nine hundred ninety nine quintillion"),
              "999999000000000000000000");
}

TEST(EnglishCardinal, DigitWords) {
    EXPECT_EQ(cardinal::digit_of_word("oh"), '0');
    EXPECT_EQ(cardinal::digit_of_word("o"), '0');
    EXPECT_EQ(cardinal::digit_of_word("nine"), '9');
    // Only lower-case words are known here, so callers have to lower-case first.
    EXPECT_EQ(cardinal::digit_of_word("Nine"), std::nullopt);
    EXPECT_EQ(cardinal::digit_of_word("ten"), std::nullopt);
}

TEST(WordsWithoutAnd, DropsExactlyAndAndA) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(words_without_and("one hundred and five"), (V{"one", "hundred", "five"}));
    EXPECT_EQ(words_without_and("a thousand"), (V{"thousand"}));
    // The comparison is exact, so capitals stay, and so does "an".
    EXPECT_EQ(words_without_and("And A an"), (V{"And", "A", "an"}));
    // The ideographic space U+3000 splits words like a blank or a tab, so this text holds none.
    EXPECT_EQ(words_without_and(" \t\u3000"), V{});
}

}  // namespace
}  // namespace lexwright::itn::en
