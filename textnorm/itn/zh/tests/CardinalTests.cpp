/*
 * Checks how Mandarin numerals are read and written, from single characters up to runs inside a
 * sentence. The early tests pin the values: a section below 万 is read first, then whole numbers
 * with large units. The later ones pin the written forms built on those values: with commas for
 * cardinals, without them for ordinals and money. The last two run the replacement over text,
 * where a run that is no number, or that belongs to an ordinary word, has to come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "textnorm/itn/testing/Cases.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh {
namespace {

using namespace cardinal;
using testing::Case;
using testing::TextCase;
using testing::nothing;

// Financial and traditional characters count as numerals, ASCII digits do not. A place such as 十
// has no digit value, which differs from the value 0 that 〇 has.
TEST(MandarinNumerals, Characters) {
    EXPECT_TRUE(is_zh_numeral(U'貳'));
    EXPECT_TRUE(is_zh_numeral(U'億'));
    EXPECT_FALSE(is_zh_numeral(U'兆'));
    EXPECT_FALSE(is_zh_numeral(U'1'));
    EXPECT_EQ(zh_digit_value(U'〇'), 0);
    EXPECT_EQ(zh_digit_value(U'兩'), 2);
    EXPECT_EQ(zh_digit_value(U'玖'), 9);
    EXPECT_EQ(zh_digit_value(U'十'), std::nullopt);
    EXPECT_EQ(zh_digit_value(U'万'), std::nullopt);
}

TEST(MandarinNumerals, SectionsReadAsTheyStand) {
    // A section adds a last digit at face value, so 一千五 is 1000 + 5 = 1005 here, while
    // zh_to_number gives 1500. Places must descend (二十三百 fails), and a bare 百 counts as one
    // hundred.
    const Case<std::int64_t> cases[] = {
        {"十五", 15}, {"一百零五", 105}, {"一千零五十", 1050}, {"百", 100}, {"零", 0}, {"零五", 5},
        {"一千五", 1005}, {"二十三百", std::nullopt}, {"一二三", std::nullopt}, {"", std::nullopt},
        {"九千九百九十九", 9999}, {"五万", std::nullopt},
    };
    for (const auto& c : cases) {
        std::u32string chars;
        for (std::size_t pos = 0; pos < c.input.size();) {
            // The three bytes give 4, 6 and 6 bits: 十 is E5 8D 81, so 0x5000 | 0x340 | 0x01 =
            // U+5341. The masks also drop the sign bits where char is signed.
            const std::string_view rest = c.input.substr(pos);
            // Every character of these cases is three bytes of UTF-8.
            chars += static_cast<char32_t>(((rest[0] & 0x0F) << 12) | ((rest[1] & 0x3F) << 6) | (rest[2] & 0x3F));
            pos += 3;
        }
        EXPECT_EQ(zh_section_to_number(chars), c.answer) << c.input;
    }
}

TEST(MandarinNumerals, Values) {
    // Large units multiply what stands before them: 一万亿 is 10,000 × 100,000,000. The same unit
    // twice, a unit with no digit at all, or one foreign character makes the whole text no number.
    const Case<std::int64_t> cases[] = {
        {"十五", 15},
        {"二十", 20},
        {"一百零五", 105},
        {"一千零五十", 1050},
        {"两千", 2000},
        {"十万", 100000},
        {"一亿", 100000000},
        {"一万亿", 1000000000000},
        {"三亿五千万", 350000000},
        {"零", 0},
        {"〇", 0},
        {"一二三", std::nullopt},
        {"万", std::nullopt},
        {"亿万", std::nullopt},
        {"", std::nullopt},
        {"五x", std::nullopt},
        {"九千九百九十九万九千九百九十九亿九千九百九十九万九千九百九十九", 9999999999999999},
        {"九千九百九十九万九千九百九十九亿零九千九百九十九", 9999999900009999},
        {"一亿一亿", std::nullopt},
        {"一万一万", std::nullopt},
        {"壹万贰仟叁佰肆拾伍", 12345},
        {"一千万零五", 10000005},
    };
    for (const auto& c : cases) EXPECT_EQ(zh_to_number(c.input), c.answer) << c.input;
}

// What speakers mean: one digit after the last place or large unit is the next lower place.
TEST(MandarinNumerals, AbbreviatedLowerPlace) {
    // In 一万五 the 5 counts thousands, giving 15,000; in 三亿五 it counts ten millions. A 零 before the
    // digit turns this off (一千零五 is 1005), and so does a large unit after it: 一千五万 is 1005 ×
    // 10,000.
    const Case<std::int64_t> values[] = {
        {"一千五", 1500},   {"一百五", 150},       {"一万五", 15000},       {"五万三", 53000},
        {"三百二", 320},    {"两千五", 2500},      {"一万二千五", 12500},   {"一千二百五", 1250},
        {"三亿五", 350000000}, {"万三", 13000},    {"一千零五", 1005},      {"一百零五", 105},
        {"十五", 15},       {"二十五", 25},        {"一千五百", 1500},      {"一百零", 100},
        {"一千五万", 10050000},
    };
    for (const auto& c : values) EXPECT_EQ(zh_to_number(c.input), c.answer) << c.input;
    const TextCase written[] = {
        {"一千五", "1,500"}, {"五万三", "53,000"}, {"三百二", "320"}, {"一万五", "15,000"}, {"三亿五", "350,000,000"},
    };
    testing::expect_cases(format_zh_cardinal, written);
    EXPECT_EQ(format_zh_ordinal("一百五"), "150");
    EXPECT_EQ(format_zh_money("一千五"), "1500");
    EXPECT_EQ(replace_zh_numbers("一千五"), "1,500");
    EXPECT_EQ(replace_zh_numbers("我有一千五块"), "我有1,500块");
    EXPECT_EQ(replace_zh_numbers("五万三"), "53,000");
}

TEST(MandarinNumerals, CardinalForms) {
    // A number that ends in its only large unit keeps that unit in the script it came in (三億 gives
    // 3億), and a closing 零 changes nothing. Digits after the unit, or a second unit as in 三亿二千万,
    // make it all digits.
    const TextCase cases[] = {
        {"一千二百", "1,200"},
        {"一万二千", "12,000"},
        {"五万", "5万"},
        {"五万零", "5万"},
        {"一千二百万", "1,200万"},
        {"三亿", "3亿"},
        {"三億", "3億"},
        {"三亿零五", "300,000,005"},
        {"一万亿", nothing},
        {"万", nothing},
        {"万一", "11,000"},
        {"十万零五", "100,005"},
        {"三亿二千万", "320,000,000"},
        {"三亿二千万零", "320,000,000"},
        {"三亿二千万零五", "320,000,005"},
        {"一二三", nothing},
    };
    testing::expect_cases(format_zh_cardinal, cases);
}

TEST(MandarinNumerals, OrdinalAndMoneyForms) {
    // A lone 万 separates the three forms: the ordinal reads it as 1万, while cardinal and money
    // refuse it.
    const TextCase ordinals[] = {
        {"一千二百万", "1200万"}, {"万", "1万"}, {"一万二千", "12000"}, {"三亿", "3亿"}, {"二十一", "21"},
        {"一二三", nothing},     {"", nothing},
    };
    testing::expect_cases(format_zh_ordinal, ordinals);
    EXPECT_EQ(format_zh_money("一万二千"), "12000");
    EXPECT_EQ(format_zh_money("万"), std::nullopt);
    EXPECT_EQ(format_with_commas(-1234), "-1,234");
    EXPECT_EQ(format_with_commas(0), "0");
    EXPECT_EQ(format_with_commas(1000000), "1,000,000");
}

TEST(MandarinNumerals, ReplacesRunsInText) {
    // The expected "\xFF" "100" is two literals because a hex escape takes every hex digit that
    // follows, and would swallow the 100.
    const Case<std::string_view> cases[] = {
        {"第一", "第1"},
        {"两个人", "2个人"},
        {"我有一千五百块", "我有1,500块"},
        {"一二三", "一二三"},
        {"万", "万"},
        {"亿", "亿"},
        {"没有数字", "没有数字"},
        {"", ""},
        {"abc\xFF一百", "abc\xFF" "100"},
        // A number another pass wrote is not extended: its digits would run into these.
        {"03:10七十秒", "03:10七十秒"},
        {"3.5十", "3.5十"},
        {"一二3.45", "一二3.45"},
        {"3点五十", "3点50"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_zh_numbers(c.input), *c.answer) << c.input;
}

// Ordinary words keep their characters; the same characters inside a number do not.
TEST(MandarinNumerals, OrdinaryWordsKeepTheirCharacters) {
    // The neighbours decide: 十分好 is a word, but in 五十分 the 十 belongs to 50. In 统一百 the 一 goes with
    // 百, so 统一 is not kept there.
    const Case<std::string_view> cases[] = {
        {"我们一起去", "我们一起去"},
        {"一样", "一样"},
        {"一些人", "一些人"},
        {"等一下", "等一下"},
        {"一直", "一直"},
        {"一定", "一定"},
        {"统一", "统一"},
        {"唯一的", "唯一的"},
        {"万一下雨", "万一下雨"},
        {"千万不要", "千万不要"},
        {"十分好", "十分好"},
        {"三万一", "31,000"},
        {"三千万", "3,000万"},
        {"一千万", "1,000万"},
        {"十一起", "11起"},
        {"五十分", "50分"},
        {"统一百", "统100"},
        {"一起一百", "一起100"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_zh_numbers(c.input), *c.answer) << c.input;
}

}  // namespace
}  // namespace lexwright::itn::zh
