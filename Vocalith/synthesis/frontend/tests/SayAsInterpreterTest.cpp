/*
 * Checks how SayAsInterpreter turns a kind, a content string and an optional date format into
 * spoken words. The table tests hand their rows to expectAll, which makes one interpret call per
 * row and compares the whole result; the last test calls the interpreter directly with built
 * strings. Two outcomes for unreadable content are kept apart: number, date, time and fraction
 * rows give it back as written, while digits and telephone speak what they can and may end up
 * empty. Rows share no state, so their order is free.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vocalith/synthesis/frontend/SayAsInterpreter.h"

namespace vocalith {
namespace {

struct SayAsCase {
    const char* kind;
    const char* content;
    const char* expected;
    // Comes last with a default so that rows without a format can leave it out; only date rows set
    // it.
    std::optional<std::string> format = std::nullopt;
};

void expectAll(std::initializer_list<SayAsCase> cases) {
    // Rows put the kind first but interpret takes the content first. EXPECT_EQ lets the later rows
    // run after a failure, and the message names the row because all of them share this source
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(SayAsInterpreter::interpret(c.content, c.kind, c.format), c.expected)
            << c.kind << " \"" << c.content << '"' << (c.format ? " format " + *c.format : "");
}

TEST(SayAsInterpreterTest, KindsAreLowerCasedAndTrimmedAndUnknownKindsGiveTheContentBack) {
    expectAll({
        {" Cardinal\t", "42", "forty-two"},
        {"NUMBER", " 7 ", "seven"},
        {"currency", "  $5 ", "  $5 "},
        {"", " x", " x"},
        // Line breaks are not white space here: the kind is not trimmed of them.
        {"cardinal\n", "42", "42"},
    });
}

// Commas are dropped, so "1,234" is 1234. After a single point the digits are read one by one,
// which keeps the zero of "-2.05". "3.14.15" has two points and is no decimal: its digits join to
// 31415.
TEST(SayAsInterpreterTest, Cardinals) {
    expectAll({
        {"cardinal", "1234", "one thousand two hundred thirty-four"},
        {"cardinal", "1,234", "one thousand two hundred thirty-four"},
        {"cardinal", "-5", "minus five"},
        {"cardinal", "0", "zero"},
        {"cardinal", "abc", "abc"},
        {"cardinal", "12-13", "12-13"},
        {"cardinal", "\u00BD", "\u00BD"},
        {"cardinal", "  ", ""},
        {"cardinal", "99999999999999999999", "99999999999999999999"},  // beyond 64 bits
        // Digits on both sides of one point are a decimal, not one run of digits.
        {"cardinal", "3.5", "three point five"},
        {"cardinal", "-2.05", "minus two point zero five"},
        {"cardinal", "1,000.25", "one thousand point two five"},
        {"cardinal", "3.14.15", "thirty-one thousand four hundred fifteen"},
        {"number", "3.", "three"},
    });
}

// Only the last word takes the ordinal form: 112 is "one hundred" plus "twelfth". The rows 111 to
// 113 guard against choosing by the last digit alone, which would give "first", "second" and
// "third".
TEST(SayAsInterpreterTest, Ordinals) {
    expectAll({
        {"ordinal", "1", "first"},
        {"ordinal", "19", "nineteenth"},
        {"ordinal", "21st", "twenty-first"},
        {"ordinal", "22", "twenty-second"},
        {"ordinal", "23", "twenty-third"},
        {"ordinal", "24", "twenty-fourth"},
        {"ordinal", "25", "twenty-fifth"},
        {"ordinal", "38", "thirty-eighth"},
        {"ordinal", "49", "forty-ninth"},
        {"ordinal", "112", "one hundred twelfth"},
        {"ordinal", "111", "one hundred eleventh"},
        {"ordinal", "113", "one hundred thirteenth"},
        {"ordinal", "100", "one hundredth"},
        {"ordinal", "20", "twentieth"},
        {"ordinal", "0", "zeroth"},
        {"ordinal", "1000000", "one millionth"},
        {"ordinal", "-3", "third"},  // the sign is not numeric: dropped
        {"ordinal", "first", "first"},
    });
}

// Four digits are read as two pairs, 1984 as 19 and 84, with "oh" before a single digit as in
// 1905. 2007 is read as a cardinal although 2024 is split, and so are 999 and 10000, which do not
// have four digits.
TEST(SayAsInterpreterTest, Years) {
    expectAll({
        {"year", "1905", "nineteen oh five"},
        {"year", "2000", "two thousand"},
        {"year", "2007", "two thousand seven"},
        {"year", "1900", "nineteen hundred"},
        {"year", "1984", "nineteen eighty-four"},
        {"year", "2024", "twenty twenty-four"},
        {"year", "999", "nine hundred ninety-nine"},
        {"year", "10000", "ten thousand"},
        // Whole thousands are cardinals, not "thirty hundred" or "ten hundred".
        {"year", "3000", "three thousand"},
        {"year", "1000", "one thousand"},
        {"year", "2100", "twenty-one hundred"},
        {"year", " MMXX ", " MMXX "},
    });
}

// Characters are joined by one space and a blank counts as a character, so "A B" has three spaces
// between its letters.
TEST(SayAsInterpreterTest, DigitsTelephoneAndCharacters) {
    expectAll({
        {"digits", "a1b2", "one two"},
        {"digits", "abc", ""},
        {"digits", "\u0663", ""},  // other scripts' digits are not read
        {"telephone", "555-0199", "five five five zero one nine nine"},
        {"telephone", "+1 (800) 2", "one eight zero zero two"},
        // A digit carrying a combining mark is not a digit character.
        {"digits", "95\u0301", "nine"},
        {"telephone", "95\u0301-1\u20E3 2", "nine two"},
        {"characters", "A B", "A   B"},
        {"spell-out", "abc", "a b c"},
        {"characters", "e\u0301x", "e\u0301 x"},  // one character with its accent
        {"characters", "", ""},
    });
}

// The format gives the order of the parts, in either case; without one, or with an unknown one, it
// is month, day, year. That order needs three parts, so "12/2024" comes back, as does month 13.
TEST(SayAsInterpreterTest, Dates) {
    expectAll({
        {"date", "12/25/2024", "December twenty-fifth twenty twenty-four"},
        {"date", "25/12/2024", "twenty-fifth December twenty twenty-four", "dmy"},
        {"date", "2024-12-25", "twenty twenty-four December twenty-fifth", "YMD"},
        {"date", "3/4", "March fourth", "md"},
        {"date", "4/3", "fourth March", "dm"},
        {"date", "1999", "nineteen ninety-nine", "y"},
        {"date", "7", "July", "m"},
        {"date", "7", "seventh", "d"},
        {"date", "12/25/2024", "December twenty-fifth twenty twenty-four", "xyz"},
        {"date", "13/25/2024", "13/25/2024"},
        {"date", "12/2024", "12/2024"},
        {"date", "none", "none"},
        {"date", "1/2/3000", "January second three thousand"},
    });
}

// A colon means a clock time: hours stay on the 24-hour clock and seconds are dropped. Minute and
// second marks mean a duration, where zero parts are left out, so "0'0\"" has nothing to say and
// comes back.
TEST(SayAsInterpreterTest, TimesAndDurations) {
    expectAll({
        {"time", "9:00", "nine o'clock"},
        {"time", "9:05", "nine oh five"},
        {"time", "9:5", "nine oh five"},
        {"time", "10:30", "ten thirty"},
        {"time", "14:30", "fourteen thirty"},
        {"time", " 9 : 15 : 30 ", "nine fifteen"},
        {"time", "5'30\"", "five minutes thirty seconds"},
        {"time", "1'1\"", "one minute one second"},
        {"time", "45\"", "forty-five seconds"},
        {"time", "0'0\"", "0'0\""},
        {"time", "noon", "noon"},
        {"time", "9:", "9:"},
    });
}

// The denominator is singular only after a numerator of one, hence "zero fifths". A blank or a
// plus sign may set off the whole part.
TEST(SayAsInterpreterTest, Fractions) {
    expectAll({
        {"fraction", "1/2", "one half"},
        {"fraction", "3/2", "three halves"},
        {"fraction", "1/4", "one quarter"},
        {"fraction", "3/4", "three quarters"},
        {"fraction", "3/8", "three eighths"},
        {"fraction", "1/3", "one third"},
        {"fraction", "0/5", "zero fifths"},
        {"fraction", "2 1/3", "two and one third"},
        {"fraction", "1+1/2", "one and one half"},
        {"fraction", "1 1/2", "one and one half"},
        {"fraction", "1/0", "1/0"},
        {"fraction", "1/2/3", "1/2/3"},
        {"fraction", "a/b", "a/b"},
    });
}

TEST(SayAsInterpreterTest, HostileContentComesBackWithoutHarm) {
    const std::string digits(1 << 20, '7');
    EXPECT_EQ(SayAsInterpreter::interpret(digits, "cardinal"), digits);
    // Each 7 becomes "seven" and a space, six bytes, less the space after the last: two digits
    // would give 2 * 6 - 1 = 11 bytes.
    EXPECT_EQ(SayAsInterpreter::interpret(digits, "digits").size(), digits.size() * 6 - 1);
    // The bytes FF and FE never occur in UTF-8. A cardinal skips them and reads 12, while an
    // unknown kind must return the same bytes unrepaired.
    const std::string invalid = "12\xFF\xFE";
    EXPECT_EQ(SayAsInterpreter::interpret(invalid, "cardinal"), "twelve");
    EXPECT_EQ(SayAsInterpreter::interpret(invalid, "banana"), invalid);
    const std::string colons(100000, ':');
    EXPECT_EQ(SayAsInterpreter::interpret(colons, "time"), colons);
    // From 10^18 the formatter writes grouped digits.
    EXPECT_EQ(SayAsInterpreter::cardinalWords(1000000000000000000), "1,000,000,000,000,000,000");
}

}  // namespace
}  // namespace vocalith
