/*
 * Checks that telephone::parse reads spoken digits as phone numbers, dotted addresses, nine-digit
 * ssn codes, letter-and-digit codes and screen sizes. The helpers that classify words and join
 * digits are tested directly, and a last table fixes how many digits a country code takes.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Telephone.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishTelephone, ReadsSpokenNumbersAndCodes) {
    // The count of digits decides the grouping: seven split 3-4, ten split 3-3-4, and eleven put
    // one digit in front of a ten-digit number. Two digits are too few. "double" and "triple" are
    // expanded first, so "double five one two three four" has six digits and becomes 551-234.
    // After "ssn" exactly nine digits are needed, and "is" is added only when it was not spoken.
    // "voz" is written in capitals, but "a b c" keeps its case.
    const TextCase cases[] = {
        {"five five five one two three four", "555-1234"},
        {"five five five one two three four five six seven", "555-123-4567"},
        {"one eight hundred five five five one two one two", nothing},
        {"nine one one", "911"},
        {"four two", nothing},
        {"double five one two three four", "551-234"},
        {"triple seven one two", "777-12"},
        {"plus four four two zero seven nine four six zero nine five eight", "+44 207-946-0958"},
        {"plus forty four two zero seven nine four six zero nine five eight", "+44 207-946-0958"},
        {"one nine two dot one six eight dot zero dot one", "192.168.0.1"},
        {"one dot apples", nothing},
        {"ssn one two three four five six seven eight nine", "ssn is 123-45-6789"},
        {"my SSN is one two three four five six seven eight nine", "my SSN is 123-45-6789"},
        {"SSN is one two three four five six seven eight nine", "SSN is 123-45-6789"},
        {"ssn one two three four five six seven eight", nothing},
        {"a b c one two three", "abc 123"},
        {"v o z three zero eight zero", "VOZ 3080"},
        {"one two three a b c", "123abc"},
        {"nineteen twenty x ten eighty", "1920x1080"},
        {"one point five", nothing},
        {"one, two, three", nothing},
        {"one two three four five six seven eight nine zero one", "1 234-567-8901"},
        {"one two three four five six seven eight nine zero one two", "123 4567 8 9012"},
        {"hello world", nothing},
        {"two dot twenty five dot double five", "2.25.55"},
    };
    testing::expect_cases(telephone::parse, cases);
}

// The class helpers compare lower-case words, so "HDMI" does not match. In the joined string
// "forty four" gives 44, "double oh" gives 00 and "triple nine" gives 999.
TEST(EnglishTelephone, WordClasses) {
    EXPECT_TRUE(telephone::is_teen_word("nineteen"));
    EXPECT_FALSE(telephone::is_teen_word("twenty"));
    EXPECT_TRUE(telephone::is_tens_word("ninety"));
    EXPECT_FALSE(telephone::is_tens_word("ten"));
    EXPECT_TRUE(telephone::is_tech_acronym("hdmi"));
    EXPECT_FALSE(telephone::is_tech_acronym("HDMI"));
    EXPECT_EQ(telephone::spoken_digits_to_string("forty four double oh triple nine"), "4400999");
    EXPECT_EQ(telephone::spoken_digits_to_string("apples"), std::nullopt);
}

// The country codes 1 and 7 are one digit long; other codes take up to two digit words.
TEST(EnglishTelephone, OneDigitCountryCodes) {
    // Taking two digits after "plus one five" would give code 15 and leave nine digits; stopping
    // at 1 leaves the ten of 555-123-4567. The rest may be short, as in "+1 11".
    const TextCase cases[] = {
        {"plus one five five five one two three four five six seven", "+1 555-123-4567"},
        {"plus seven four nine five one two three four five six seven", "+7 495-123-4567"},
        {"plus four four two zero seven nine four six zero nine five eight", "+44 207-946-0958"},
        {"plus three three one two three four five six seven eight", "+33 123-45678"},
        {"plus one one one", "+1 11"},
    };
    testing::expect_cases(telephone::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
