/*
 * Checks the spoken words that telephone::parse and serial::parse give for written numbers, and
 * the inputs each of them must decline. Both tests hand a table of input and expected text to
 * expect_cases, where nothing marks an input the rule leaves unread. The declined rows matter as
 * much as the read ones, since they hold the border between a number, a code and ordinary text.
 */
#include "textnorm/tn/en/Serial.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

// Separators decide the groups: "(555) 123-4567" gives three, while "(555)1234567" keeps the last
// seven digits in one. A bare run has no separators, so its length decides: ten digits split
// 3-3-4, eleven are read straight through and nine are declined.
TEST(EnglishTelephone, Examples) {
    // The word in front picks the reading: "code 007" goes digit by digit, "Flight 1200" is
    // "twelve hundred" and "flight 805" is "eight oh five". Letters beside the number must be
    // capitals, so "room 4B" is read and "room 4b" is not.
    const Case cases[] = {
        {"555-123-4567", "five five five, one two three, four five six seven"},
        {"(555) 123-4567", "five five five, one two three, four five six seven"},
        {"555.123.4567", "five five five, one two three, four five six seven"},
        {"555-1234", "five five five, one two three four"},
        {"+1 555 123 4567", "plus one, five five five, one two three, four five six seven"},
        {"+1-555-123-4567", "plus one, five five five, one two three, four five six seven"},
        {"+44 20 7946 0958", "plus four four, two zero, seven nine four six, zero nine five eight"},
        {"1-800-CALL-NOW", "one, eight hundred, CALL NOW"},
        {"A-1-B", "A one, B"},
        {"12-34-56-78", "one two, three four, five six, seven eight"},
        {"(555)1234567", "five five five, one two three four five six seven"},
        {"555+123-4567", "five five five one two three, four five six seven"},
        // Codes: service numbers alone, long runs of digits, numbers after a code word or a pair word.
        {"911", "nine one one"},
        {"999", "nine nine nine"},
        {"112", "one one two"},
        {"9111", nothing},
        {"5551234567", "five five five, one two three, four five six seven"},
        {"15551234567", "one five five five one two three four five six seven"},
        {"555123456", nothing},
        {"+15551234567", nothing},
        {"ZIP 90210", "ZIP nine zero two one zero"},
        {"code 007", "code zero zero seven"},
        {"extension 4021", "extension four zero two one"},
        {"ext. 12", "ext. one two"},
        {"PIN 1234", "PIN one two three four"},
        {"code 12a", nothing},
        {"flight UA857", "flight U A eight fifty seven"},
        {"Flight 1200", "Flight twelve hundred"},
        {"flight 805", "flight eight oh five"},
        {"room 4B", "room four B"},
        {"gate B12", "gate B twelve"},
        {"platform 9", "platform nine"},
        {"room 4b", nothing},
        {"room AB", nothing},
        {"555-123", nothing},
        {"1-800-call-now", nothing},
        {"555 123 4567 ext", nothing},
        {"555,123,4567", nothing},
        {"1-99999999999999999999-A", nothing},
        {"", nothing},
    };
    expect_cases(telephone::parse, cases);
}

// Length, a leading zero and the letters around a number choose between cardinal words and single
// digits: "1234" is a cardinal, "12345" and "007" are spelled out, "A100" is "A one hundred" but
// "A101" is "A one zero one".
TEST(EnglishSerial, Examples) {
    // A number too large for a signed 64-bit integer is declined, not wrapped:
    // "A1000000000000000000" still has words, "99999999999999999999/s" has none.
    const Case cases[] = {
        {"B52", "B fifty two"},
        {"MP3", "MP three"},
        {"A100", "A one hundred"},
        {"A101", "A one zero one"},
        {"X05", "X zero five"},
        {"R2D2", "R two D two"},
        {"ABC123", "ABC one two three"},
        {"AB-12", "AB-twelve"},
        {"24/7", "twenty four/seven"},
        {"5/s", "five per S"},
        {"12345-6789", "one two three four five-six thousand seven hundred eighty nine"},
        {"50%", "fifty percent"},
        {"#1", "hash one"},
        {"1--2", "one--two"},
        {"5", "five"},
        {"A3", "A three"},
        {"a1", "a one"},
        {"0", "zero"},
        {"007", "zero zero seven"},
        {"1234", "one thousand two hundred thirty four"},
        {"12345", "one two three four five"},
        {"5/ab", "five/ab"},
        {"\u20AC5", "euro five"},
        {"A90000000000000000000", nothing},
        {"A1000000000000000000", "A one quintillion"},
        {"99999999999999999999/s", nothing},
        {"A1", nothing},
        {"ZZ2", nothing},
        {"CO2", nothing},
        {"A 1", nothing},
        {"ABC", nothing},
        {"1.5", nothing},
        {"", nothing},
    };
    expect_cases(serial::parse, cases);
}

}  // namespace
}  // namespace lexwright::tn::en::testing
