/*
 * Pins down the shared text readers with literal inputs: grouped and decimal numbers, telephone
 * numbers, units, dates and whitelist keys. Many cases are tables of a text and its expected
 * reading, where nullopt means the reader must decline so that another rule can take the text.
 * Accepted and refused inputs often differ in one character, which marks the exact border of a
 * rule. The tests share the constant digit words but no mutable state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>

#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/common/Months.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/common/Whitelist.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::tn {
namespace {

// Checked while compiling: a month table that fails it stops the build before a single test can
// run.
static_assert(filled(MONTHS_EN));

// A blank needs groups of three after it ("12 34" is refused), while a comma does not ("1,5" gives
// "15", "1,00,000" gives "100000"). The no-break spaces U+00A0 and U+202F group like a blank; the
// thin space U+2009 and a tab do not. Leading zeros survive, as "007" shows.
TEST(WrittenNumberReader, GroupedDigits) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"12 345", "12345"}, {"1 000 000", "1000000"}, {"1,00,000", "100000"}, {"12.345", "12345"},
        {"1,5", "15"}, {"12\u00A0345", "12345"}, {"12\u202F345", "12345"}, {"007", "007"},
        // Separate numbers side by side, or marks that stand alone.
        {"3 4 5", std::nullopt}, {"1, 5", std::nullopt}, {"3 4", std::nullopt}, {"1,,5", std::nullopt},
        {"12 34", std::nullopt}, {",5", std::nullopt}, {"5,", std::nullopt}, {"", std::nullopt},
        {"1\u2009000", std::nullopt}, {"1\t000", std::nullopt}};
    for (const auto& [body, digits] : cases) {
        const auto got = grouped_digits(body);
        // Compares presence first, so a wrong refusal is reported by its text and the guard below
        // keeps an empty optional from being read.
        EXPECT_EQ(got.has_value(), digits.has_value()) << body;
        if (got && digits) {
            EXPECT_EQ(*got, *digits) << body;
        }
    }
    const auto signed_ = read_grouped_integer(" - 5 ");
    // ASSERT leaves the test here on failure; the lines after it dereference the optional.
    ASSERT_TRUE(signed_);
    EXPECT_TRUE(signed_->negative);
    EXPECT_EQ(signed_->digits, "5");
    EXPECT_FALSE(read_grouped_integer("-"));
    EXPECT_FALSE(read_grouped_integer("--5"));
}

// The expected parts of one number. A `mark` of 0 means no decimal mark was read, and `integer` is
// empty when the text starts with its mark, as in ",75".
struct Reading {
    std::string_view text;
    bool negative;
    std::string_view integer;
    char mark;
    std::string_view fraction;
};

TEST(WrittenNumberReader, ThousandsAndDecimalMarks) {
    // The "." is ambiguous here and its surroundings decide: "1.000" is grouped, but "3.5" lacks
    // three digits after the mark, "0.500" starts with "0" and "1234.567" has four digits in
    // front, so these three are decimals. "5," is accepted with an empty fraction, which callers
    // such as read_measure_number must check for themselves.
    const Reading dotted[] = {
        {"1.000", false, "1000", 0, ""},          {"1.000.000", false, "1000000", 0, ""},
        {"1.000,5", false, "1000", ',', "5"},     {"3.5", false, "3", '.', "5"},
        {"3,14", false, "3", ',', "14"},          {",75", false, "", ',', "75"},
        {"-0,5", true, "0", ',', "5"},            {"5,", false, "5", ',', ""},
        {"0.500", false, "0", '.', "500"},        {"1234.567", false, "1234", '.', "567"},
        {"1 000,5", false, "1000", ',', "5"},     {"- 5", true, "5", 0, ""},
    };
    for (const auto& r : dotted) {
        const auto got = read_number(r.text, {'.', true});
        ASSERT_TRUE(got) << r.text;
        EXPECT_EQ(got->negative, r.negative) << r.text;
        EXPECT_EQ(got->integer, r.integer) << r.text;
        EXPECT_EQ(got->decimal_mark, r.mark) << r.text;
        EXPECT_EQ(got->fraction, r.fraction) << r.text;
    }
    // A second decimal mark, grouping after the decimal mark, a leading "+" and words around the
    // number all refuse the whole text; no part of it is read.
    for (std::string_view refused : {"1.000.5", "1,5.000", "1, 5", "3 4", "3 4 5", "abc,12", "5,-3", "+5", "1..0", "",
                                     "-", "1.2.3", "1,000.5", "env. 5"})
        EXPECT_FALSE(read_number(refused, {'.', true})) << refused;
    // The second format field decides whether blanks may group: the same text is read as 1000 and
    // 5 in the table above, where it is true.
    EXPECT_FALSE(read_number("1 000,5", {'.', false}));
    const auto comma = read_number("1,000.25", {',', true});
    ASSERT_TRUE(comma);
    EXPECT_EQ(comma->integer, "1000");
    EXPECT_EQ(comma->fraction, "25");
    EXPECT_TRUE(read_number("1 000", {'.', true})->blank_grouped);
}

// Indexed by the digit itself. The words are short and distinct, so an expected string shows at
// once which digits share a group.
constexpr std::array<std::string_view, 10> kDigits{"o", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};

TEST(SharedTelephone, GroupsDigitsAndPlus) {
    const auto spell = [](std::string_view text) { return spell_telephone(text, "plus", kDigits, kBlankOrPointThousands); };
    // Exactly seven digits, the fewest accepted; the blank after "+" is trimmed and opens no empty
    // group.
    EXPECT_EQ(spell("+ 49 30 123"), "plus iv ix, iii o, i ii iii");
    // An inner "+" is allowed but is no separator, so "030" and "123" run on as one group of six.
    EXPECT_EQ(spell("030+123 4567"), "o iii o i ii iii, iv v vi vii");
    // Ten digits, but no separator, and the default `bare_run` of 0 to 0 admits no unbroken run.
    EXPECT_EQ(spell("0301234567"), std::nullopt);
    EXPECT_EQ(spell("12-34-5"), std::nullopt);
    EXPECT_EQ(spell("030/1234567"), std::nullopt);
    EXPECT_EQ(spell(""), std::nullopt);
}

// Thousands and signed numbers are the cardinal rule's; the shapes next to them stay telephone numbers.
TEST(SharedTelephone, LeavesNumbersToTheCardinal) {
    const auto spell = [](std::string_view text) { return spell_telephone(text, "plus", kDigits, kBlankOrPointThousands); };
    // Each text is refused either for its leading "-" or because one single mark groups it
    // throughout; the blanks around the last one are trimmed before that check.
    for (std::string_view number : {"1 000 000", "1.000.000", "12 345 678", "123.456.789", "-1234567", "-1 000 000",
                                    "-9223372036854775808", "  1 000 000  "})
        EXPECT_EQ(spell(number), std::nullopt) << number;
    // Each text misses the thousands shape by one detail and has at least seven digits, so it is
    // spelled. In "1 000.000" the check for a blank stops at the "." and the check for "." stops
    // at the blank.
    const std::pair<std::string_view, std::string_view> kept[] = {
        {"+1 000 000", "plus i, o o o, o o o"},        // a country code first
        {"(1) 000 000", "i, o o o, o o o"},            // a bracket first
        {"012 345 678", "o i ii, iii iv v, vi vii viii"},  // a trunk "0" first
        {"1 000.000", "i, o o o, o o o"},              // two marks
        {"1-000-000", "i, o o o, o o o"},              // "-" groups no thousands
        {"1234 567", "i ii iii iv, v vi vii"},         // a first group of four
        {"123 4567", "i ii iii, iv v vi vii"},         // a last group of four
        {"1 000 00 00", "i, o o o, o o, o o"},         // groups of two
    };
    for (const auto& [text, spoken] : kept) EXPECT_EQ(spell(text), spoken) << text;
    // Without thousands marks (the English cardinal groups with ",") a grouping stays a telephone number.
    EXPECT_EQ(spell_telephone("1 000 000", "plus", kDigits, ""), "i, o o o, o o o");
    // The sign is tested before the thousands marks, so an empty mark list does not let it
    // through.
    EXPECT_EQ(spell_telephone("-1234567", "plus", kDigits, ""), std::nullopt);
}

TEST(SharedUnits, MatchingAndOrder) {
    // A one-letter symbol needs a blank before it, but "%" is no letter and "km" has two bytes, so
    // a digit may touch them. In "5 xkm" the "x" before the symbol is neither blank nor digit.
    EXPECT_TRUE(unit_matches("5 m", "m"));
    EXPECT_FALSE(unit_matches("5m", "m"));
    EXPECT_TRUE(unit_matches("5km", "km"));
    EXPECT_TRUE(unit_matches("50%", "%"));
    EXPECT_TRUE(unit_matches("km", "km"));
    EXPECT_FALSE(unit_matches("5 xkm", "km"));
    // "100 km/h" ends with three of these symbols, but "h" follows "/" and "m/h" follows "k", so
    // "km/h" is the one left.
    constexpr std::array<std::pair<std::string_view, int>, 4> units{{{"h", 1}, {"km/h", 2}, {"m/h", 3}, {"m", 4}}};
    const auto found = unit_candidates("100 km/h", units);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->second, 2);
    const auto both = unit_candidates("5 h", units);
    ASSERT_EQ(both.size(), 1u);
}

TEST(SharedDates, Shapes) {
    // A decade needs a year ending in 0, no leading zero and a lower-case "s".
    EXPECT_EQ(read_decade("1990s"), 1990u);
    EXPECT_EQ(read_decade("1995s"), std::nullopt);
    EXPECT_EQ(read_decade("0990s"), std::nullopt);
    EXPECT_EQ(read_decade("1990S"), std::nullopt);
    const auto c = read_month_name_first("march 3rd, 2024");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->day, 3u);
    EXPECT_EQ(c->month, 3u);
    EXPECT_EQ(c->year, 2024u);
    // With no year, or just a comma after the day, the date still stands without a year; other
    // text after the comma refuses it entirely.
    EXPECT_EQ(read_month_name_first("may 5")->year, std::nullopt);
    EXPECT_EQ(read_month_name_first("may 5,")->year, std::nullopt);
    EXPECT_FALSE(read_month_name_first("may 5, next"));  // the year text is no year
    EXPECT_FALSE(read_month_name_first("june"));
    EXPECT_FALSE(read_month_name_first("junebug 5"));
    EXPECT_FALSE(read_month_name_first("june 31st foo"));
    // The flag admits "." between the parts: the same text is refused without it.
    const auto d = read_digit_date("03.05.2024", true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2024u);
    EXPECT_FALSE(read_digit_date("03.05.2024", false));
    EXPECT_FALSE(read_digit_date("1/2/3/4", false));
    EXPECT_FALSE(read_digit_date("15.01.", true));
    EXPECT_FALSE(read_digit_date("1/2/99999999999", false));
    EXPECT_EQ(read_year_word("2024!"), 2024u);
    EXPECT_EQ(read_year_word("24"), std::nullopt);
}

TEST(SharedWhitelist, ExactKeysAfterTrimming) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> table{{{"Dr.", "doctor"}, {"c.-\u00E0-d.", "x"}}};
    EXPECT_EQ(whitelist_lookup(table, " Dr.\t"), "doctor");
    EXPECT_EQ(whitelist_lookup(table, "dr."), std::nullopt);
    EXPECT_EQ(whitelist_lookup(table, "c.-a-d."), std::nullopt);
    EXPECT_EQ(whitelist_lookup(table, ""), std::nullopt);
}

}  // namespace
}  // namespace lexwright::tn
