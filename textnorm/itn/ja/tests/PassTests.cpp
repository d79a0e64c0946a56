/*
 * Checks the date, time, fraction, decimal and ordinal passes one at a time, not chained, so a row
 * shows exactly what a single pass leaves for the others. whole_text makes a pass a reader that
 * always answers, so a text that must not change is its own expected answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "textnorm/itn/ja/Date.h"
#include "textnorm/itn/ja/Decimal.h"
#include "textnorm/itn/ja/Fraction.h"
#include "textnorm/itn/ja/Ordinal.h"
#include "textnorm/itn/ja/Time.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::ja {
namespace {

using testing::TextCase;
using testing::whole_text;

TEST(JapaneseDate, RewritesDatesRangesAndWeekdays) {
    // In 三日から五日 a 日 stands between 三 and から, so there is no range and each day is written alone.
    // 三から五 has no marker after it and stays.
    const TextCase cases[] = {
        {"二千二十四年三月十五日", "2024年3月15日"},
        {"三から五日", "3〜5日"},
        {"十から十二月", "10〜12月"},
        {"三日から五日", "3日から5日"},
        {"三から五", "三から五"},
        {"二十一世紀", "21世紀"},
        {"千九百八十年代", "1980年代"},
        {"月曜日", "(月)"},
        {"日曜日", "(日)"},
        {"三月五日日曜日", "3月5日(日)"},
        {"二〇二四年", "二〇二四年"},
        {"こんにちは", "こんにちは"},
        {"", ""},
    };
    testing::expect_cases(whole_text(date::process), cases);
}

TEST(JapaneseTime, RewritesHoursAndMinutes) {
    // 三分の一 must come through untouched, or the fraction pass would no longer find its numerals.
    const TextCase cases[] = {
        {"十時三十分", "10時30分"},
        {"零時", "0時"},
        {"三分の一", "三分の一"},
        {"三時半", "3時半"},
        {"二十五時", "25時"},
        {"こんにちは", "こんにちは"},
        {"", ""},
    };
    testing::expect_cases(whole_text(time::process), cases);
}

// Only months have a range: 日 and 分 also count days and minutes, and hours run past 24.
TEST(JapaneseDate, MonthsAreOneToTwelve) {
    // 十から十三月 is refused twice: as a range because 13 is above 12, then again when the month pass
    // reads 十三 alone.
    const TextCase cases[] = {
        {"十三月", "十三月"},
        {"零月", "零月"},
        {"十から十三月", "十から十三月"},
        {"十二月", "12月"},
        {"三十五日", "35日"},
    };
    testing::expect_cases(whole_text(date::process), cases);
    EXPECT_EQ(time::process("九十分"), "90分");
}

// 十分 alone is "enough", as the numeral core reads it.
TEST(JapaneseTime, TenAloneBeforeMinutesStays) {
    // 十時十分 is rewritten because 時 stands right before 十, while 十分の一 is kept because の follows 分.
    const TextCase cases[] = {
        {"十分です", "十分です"},
        {"十分", "十分"},
        {"十時十分", "10時10分"},
        {"二十分", "20分"},
        {"九十分", "90分"},
        {"十分の一", "十分の一"},
    };
    testing::expect_cases(whole_text(time::process), cases);
}

TEST(JapaneseFraction, RewritesFractions) {
    // 十分の lacks a numerator and 分の一 a denominator, so neither is a fraction.
    const TextCase cases[] = {
        {"三分の一", "1/3"},
        {"百分の五", "5/100"},
        {"二と三分の一", "2 1/3"},
        {"二荷三分の一", "2 1/3"},
        {"マイナス四分の三", "-3/4"},
        {"マイナス二と三分の一", "-2 1/3"},
        {"三人と二分の一", "三人と1/2"},
        {"二とその三分の一", "二とその1/3"},
        {"十分の", "十分の"},
        {"分の一", "分の一"},
        {"", ""},
    };
    testing::expect_cases(whole_text(fraction::process), cases);
}

TEST(JapaneseDecimal, RewritesDecimals) {
    // After 点 the digits are read one by one, which keeps the zero of 100.05. A place such as 十 or
    // 百 there leaves the whole number as spoken: 三点五十 is not 3.5 followed by 十.
    const TextCase cases[] = {
        {"三点一四", "3.14"},
        {"十二点五", "12.5"},
        {"百点零五", "100.05"},
        {"一万点五", "10000.5"},
        {"マイナス零点五", "-0.5"},
        {"三点", "三点"},
        {"点五", "点五"},
        {"三点十", "三点十"},
        {"三点五十", "三点五十"},
        {"三点五百円", "三点五百円"},
        {"二人で三点五", "二人で3.5"},
        {"マイナス", "マイナス"},
        {"", ""},
    };
    testing::expect_cases(whole_text(decimal::process), cases);
    // The length is in bytes: 三点一四 is four characters of three bytes, and 万 is left to the caller.
    EXPECT_EQ(decimal::parse_ja_decimal_at("三点一四万"), std::make_pair(std::string("3.14"), std::size_t{12}));
    EXPECT_FALSE(decimal::parse_ja_decimal_at("二人で三点五").has_value());
}

TEST(JapaneseOrdinal, RewritesOrdinalNumbers) {
    // 第〇二 keeps its characters because 〇二 has no value.
    const TextCase cases[] = {
        {"三番目", "3番目"},
        {"第二十一回", "第21回"},
        {"第三番目", "第3番目"},
        {"第一", "第1"},
        {"第", "第"},
        {"第〇二", "第〇二"},
        {"", ""},
    };
    testing::expect_cases(whole_text(ordinal::process), cases);
}

}  // namespace
}  // namespace lexwright::itn::ja
