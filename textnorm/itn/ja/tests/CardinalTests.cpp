/*
 * Pins down the Japanese numeral core from single characters to whole texts: which characters
 * count, what a run is worth, and how runs inside a text are replaced. The tables pair an input
 * with its answer, and nullopt marks a string that is no number.
 */
#include <gtest/gtest.h>

#include <string>

#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::ja {
namespace {

using namespace cardinal;
using testing::Case;

TEST(JapaneseNumerals, Characters) {
    EXPECT_TRUE(is_kanji_numeral(U'兆'));
    // The formal 壱 and the ASCII digits are outside the numeral set, so neither can extend a run.
    EXPECT_FALSE(is_kanji_numeral(U'壱'));
    EXPECT_FALSE(is_kanji_numeral(U'5'));
    EXPECT_EQ(kanji_digit_value(U'〇'), 0);
    EXPECT_EQ(kanji_digit_value(U'九'), 9);
    EXPECT_EQ(kanji_digit_value(U'千'), std::nullopt);
}

TEST(JapaneseNumerals, Values) {
    // Places must fall within a section, and 万, 億 and 兆 must fall across the number, so 百千 and
    // 一万二万 have no value. Digits in a row, as in 二〇二四, are not read by position. The longest row
    // fills four sections with 9999, which makes sixteen nines.
    const Case<std::uint64_t> cases[] = {
        {"千", 1000},
        {"一千", 1000},
        {"二千三百四十五", 2345},
        {"三百五", 305},
        {"千一", 1001},
        {"十五", 15},
        {"五十", 50},
        {"万", 10000},
        {"十二万三千", 123000},
        {"一億二千万", 120000000},
        {"三兆", 3000000000000},
        {"零", 0},
        {"〇", 0},
        {"千〇五", std::nullopt},
        {"二〇二四", std::nullopt},
        {"一二三", std::nullopt},
        {"十十", std::nullopt},
        {"百千", std::nullopt},
        {"二十千", std::nullopt},
        {"万億", std::nullopt},
        {"一万二万", std::nullopt},
        {"", std::nullopt},
        {"五円", std::nullopt},
        {"九千九百九十九兆九千九百九十九億九千九百九十九万九千九百九十九", 9999999999999999},
    };
    for (const auto& c : cases) EXPECT_EQ(kanji_to_number(c.input), c.answer) << c.input;
    EXPECT_EQ(kanji_section_to_number(U"九千九百九十九"), 9999u);
    // 五万 holds a large unit, which a section below 10,000 cannot.
    EXPECT_EQ(kanji_section_to_number(U"五万"), std::nullopt);
}

TEST(JapaneseNumerals, ReplacesRunsInText) {
    // A run without a value comes back unchanged, and so do the two bytes of a cut-off UTF-8
    // character.
    const Case<std::string_view> cases[] = {
        {"三千五百円", "3,500円"},
        {"百人", "100人"},
        {"二〇二四年", "二〇二四年"},
        {"一二三", "一二三"},
        {"数字なし", "数字なし"},
        {"", ""},
        {"一億二千万人", "120,000,000人"},
        {"\xE4\xB8", "\xE4\xB8"},
        // Ordinary words keep their characters; inside numbers the same characters are read.
        {"十分です", "十分です"},
        {"一緒に", "一緒に"},
        {"一番目", "一番目"},
        {"万一の場合", "万一の場合"},
        {"三万一", "30,001"},
        {"五十分", "50分"},
        {"十一緒", "11緒"},
        // A number another pass wrote is not extended.
        {"3.5十", "3.5十"},
        {"10時五十", "10時50"},
        {"12:30五十", "12:30五十"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_kanji_numbers(c.input), *c.answer) << c.input;
    EXPECT_EQ(format_with_commas(-2500), "-2,500");
    EXPECT_EQ(format_with_commas(1234567), "1,234,567");
    EXPECT_EQ(format_with_commas(999), "999");
}

TEST(JapaneseNumerals, Runs) {
    // The trailing run is given by the index where it starts, so the length of the text means
    // none; the leading run by the index where it ends, so 0 means none.
    EXPECT_EQ(trailing_numeral_run(U"第二十"), 1u);
    EXPECT_EQ(trailing_numeral_run(U"二十日"), 3u);
    EXPECT_EQ(trailing_numeral_run(U""), 0u);
    EXPECT_EQ(leading_numeral_run(U"二十日"), 2u);
    EXPECT_EQ(leading_numeral_run(U"日"), 0u);
}

}  // namespace
}  // namespace lexwright::itn::ja
