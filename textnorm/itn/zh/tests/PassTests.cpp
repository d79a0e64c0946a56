/*
 * Checks each Mandarin pass by itself on whole texts: dates, times, decimals, fractions, ordinals,
 * money, fixed terms and words. The tables pair spoken text with the written form, and text that a
 * pass must leave alone is expected back as it came. Many cases sit on the border between passes,
 * such as 三点五, which is a decimal but no clock time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "textnorm/itn/testing/Cases.h"
#include "textnorm/itn/zh/Date.h"
#include "textnorm/itn/zh/Decimal.h"
#include "textnorm/itn/zh/Fraction.h"
#include "textnorm/itn/zh/Money.h"
#include "textnorm/itn/zh/Ordinal.h"
#include "textnorm/itn/zh/Time.h"
#include "textnorm/itn/zh/Whitelist.h"
#include "textnorm/itn/zh/Word.h"

namespace lexwright::itn::zh {
namespace {

using testing::TextCase;
using testing::whole_text;

TEST(MandarinDate, RewritesYearsMonthsDaysAndEras) {
    // Years are rewritten when spoken digit by digit; 两千年 and 二百年, spoken with places, stay. The
    // era word 纪元 becomes 公元 even where its number stays.
    const TextCase cases[] = {
        {"二〇二四年三月十五日", "2024年3月15日"},
        {"一九九八年", "1998年"},
        {"两千年", "两千年"},
        {"公元前二百年", "公元前二百年"},
        {"纪元前五十年", "公元前五十年"},
        {"纪元二〇二四年", "公元2024年"},
        {"今年三月", "今年3月"},
        {"年月日", "年月日"},
        {"", ""},
    };
    testing::expect_cases(whole_text(date::process), cases);
    // Called directly, the conversion applies no calendar range: 35 passes here, while
    // date::process keeps 三十五日.
    EXPECT_EQ(date::convert_number_before_marker("第三十五日和十日", U"日"), "第35日和10日");
}

TEST(MandarinTime, RewritesClockTimesAndDurations) {
    // Minutes need their 分 to make a clock time, which is then padded to two digits: 三点零五分 gives
    // 03:05. A bare 五分 stays because it may be no duration; 五分钟 is one.
    const TextCase cases[] = {
        {"三点", "3点"},
        {"三点半", "3点半"},
        {"三点一刻", "3点1刻"},
        {"十二点三十分", "12:30"},
        {"三点零五分", "03:05"},
        {"下午三点二十分十五秒", "下午03:20:15"},
        {"下午三點二十分", "下午03:20"},
        {"三点钟", "3点钟"},
        {"三点五", "三点五"},
        {"三点零", "三点零"},
        {"三点十分二十", "03:10二十"},
        {"五分钟", "5分钟"},
        {"三十秒钟", "30秒钟"},
        {"五分", "五分"},
        {"点三", "点三"},
        {"一二点", "一二点"},
        {"", ""},
    };
    testing::expect_cases(whole_text(time::process), cases);
}

// Months, days, clock hours, minutes and seconds out of their ranges stay as spoken.
TEST(MandarinDateTime, ValuesOutOfRangeStay) {
    // Month and day are judged separately, so 十三月五日 keeps its month and still gets 5日.
    const TextCase dates[] = {
        {"十三月", "十三月"},
        {"三十五日", "三十五日"},
        {"零月", "零月"},
        {"十二月三十一日", "12月31日"},
        {"十三月五日", "十三月5日"},
    };
    testing::expect_cases(whole_text(date::process), dates);
    // A minute out of range holds back the hour too, but a second out of range leaves the hour and
    // minute rewritten. Durations have no limit of 60. The huge quarter count exceeds 32 bits, so
    // a range check has to come before any narrowing.
    const TextCase times[] = {
        {"二十五点", "二十五点"},
        {"三点七十分", "三点七十分"},
        {"三点十分七十秒", "03:10七十秒"},
        // An hour has four quarters.
        {"三点三刻", "3点3刻"},
        {"三点零刻", "3点0刻"},
        {"三点五刻", "三点五刻"},
        {"三点一百刻", "三点一百刻"},
        {"三点九千九百万亿刻", "三点九千九百万亿刻"},
        {"二十四点", "24点"},
        {"零点五十九分", "00:59"},
        {"十二点三十分", "12:30"},
        {"五分钟", "5分钟"},
        {"九十分钟", "90分钟"},
        {"一百秒钟", "100秒钟"},
    };
    testing::expect_cases(whole_text(time::process), times);
}

TEST(MandarinDecimal, RewritesDecimals) {
    // The integer part is read as a cardinal with commas, the fraction digit by digit, so 三点零
    // keeps its zero. As 一二三 is no number, only its last digit joins the decimal in 一二三点四五.
    const TextCase cases[] = {
        {"三点一四", "3.14"},
        {"零点五", "0.5"},
        {"一万二千点五", "12,000.5"},
        {"负三点五", "-3.5"},
        {"負三點五", "-3.5"},
        {"三点零", "3.0"},
        {"三点五万", "3.5万"},
        {"三点一四一五九", "3.14159"},
        {"三点钟", "三点钟"},
        {"三点十", "三点十"},
        {"负", "负"},
        {"一二三点四五", "一二3.45"},
        // Digits that a place goes on are no fraction: five tens, one hundred.
        {"三点五十", "三点五十"},
        {"三点一百", "三点一百"},
        {"三点五十万", "三点五十万"},
        {"三点五十美元", "三点五十美元"},
        {"约三点五和四点二", "约3.5和4.2"},
        {"", ""},
    };
    testing::expect_cases(whole_text(decimal::process), cases);
    // The second value is the number of bytes used: four characters of three bytes make 12, and 万
    // is left to the caller.
    EXPECT_EQ(decimal::parse_zh_decimal_at("三点一四万"), std::make_pair(std::string("3.14"), std::size_t{12}));
    EXPECT_FALSE(decimal::parse_zh_decimal_at("点五").has_value());
    EXPECT_FALSE(decimal::parse_zh_decimal_at("我三点五").has_value());
    // What follows the decimal's characters past the first is never looked at.
    std::string tail;
    for (int i = 0; i < 1000; ++i) tail += "的五";
    // The 的 that opens the tail ends the decimal after nine bytes, and the 五 after it is not drawn
    // in.
    EXPECT_EQ(decimal::parse_zh_decimal_at("三点五" + tail), std::make_pair(std::string("3.5"), std::size_t{9}));
    EXPECT_FALSE(decimal::parse_zh_decimal_at("三点五十" + tail).has_value());
    EXPECT_FALSE(decimal::parse_zh_decimal_at("三五" + tail).has_value());
}

TEST(MandarinFraction, RewritesFractions) {
    // The denominator is spoken first, so the two sides swap. Nothing is reduced: 百分之五十 gives
    // 50/100.
    const TextCase cases[] = {
        {"三分之一", "1/3"},
        {"二又三分之一", "2又1/3"},
        {"又三分之一", "又1/3"},
        {"百分之五十", "50/100"},
        {"千分之五", "5/1000"},
        {"分之", "分之"},
        {"一二分之一", "一二分之一"},
        {"三分之一和四分之三", "1/3和3/4"},
        {"", ""},
    };
    testing::expect_cases(whole_text(fraction::process), cases);
}

TEST(MandarinOrdinal, RewritesNumbersAfterTheMarker) {
    // The number follows the ordinal form, without commas, and keeps a closing 万.
    const TextCase cases[] = {
        {"第三", "第3"},
        {"第一百零一", "第101"},
        {"第一万二千", "第12000"},
        {"第五万", "第5万"},
        {"第一二三", "第一二三"},
        {"第", "第"},
        {"第名", "第名"},
        {"第三名和第四名", "第3名和第4名"},
    };
    testing::expect_cases(whole_text(ordinal::process), cases);
}

TEST(MandarinMoney, RewritesAmounts) {
    // The currency sign moves in front of the amount, even where the amount itself cannot be read
    // (一二美元 gives US$一二). The 元 in 公元 and 纪元 is part of an era word and no currency.
    const TextCase cases[] = {
        {"五十美元", "US$50"},
        {"三点五元", "¥3.5"},
        {"两千日元", "JPY¥2000"},
        {"一百印度卢布", "₹100"},
        {"五英镑", "£5"},
        {"十韩元", "₩10"},
        {"二十欧元", "€20"},
        {"五万美元", "US$5万"},
        {"五万零美元", "US$5万"},
        {"五万五千美元", "US$55000"},
        {"一万点五美元", "US$10000.5"},
        {"三点五万元", "¥3.5万"},
        {"美元汇率", "美元汇率"},
        {"公元二零二四年", "公元二零二四年"},
        {"纪元", "纪元"},
        {"一二美元", "US$一二"},
        {"点美元", "US$点"},
        {"五美元", "US$5"},
        {"我有五元钱和三元", "我有¥5钱和¥3"},
        {"三點五元", "¥3.5"},
        {"三亿五千万美元", "US$350000000"},
        {"", ""},
    };
    testing::expect_cases(whole_text(money::process), cases);
}

// A fraction part with a second point, or with a character that has no digit value, is no amount.
TEST(MandarinMoney, FractionPartsAreDigitsOnly) {
    // The zero in 三点零五元 has to survive as 3.05. 三分之一 holds no currency, so money leaves it for the
    // fraction pass, checked below.
    const TextCase cases[] = {
        {"一点二点三元", "¥一点二点三"},
        {"三点五十美元", "US$三点五十"},
        {"三点五元", "¥3.5"},
        {"三点五万元", "¥3.5万"},
        {"三点零五元", "¥3.05"},
        {"三分之一", "三分之一"},
    };
    testing::expect_cases(whole_text(money::process), cases);
    EXPECT_EQ(fraction::process("三分之一"), "1/3");
}

TEST(MandarinWhitelist, ReplacesTermsLongestFirst) {
    // 核糖核酸 is also the end of 脱氧核糖核酸; matching the shorter term first would give 脱氧RNA in place of
    // DNA.
    const TextCase cases[] = {
        {"脱氧核糖核酸和核糖核酸", "DNA和RNA"},
        {"刷卡机", "POS机"},
        {"博士生", "PhD生"},
        {"研究生管理专业入学考试", "GMAT"},
        {"美国研究生入学考试", "GRE"},
        {"人力资源部的首席执行官", "HR部的CEO"},
        {"你好", "你好"},
        {"", ""},
    };
    testing::expect_cases(whole_text(whitelist::process), cases);
}

TEST(MandarinWord, GivesTheTextBack) {
    // The trailing blank in the last text shows that nothing is trimmed.
    for (std::string_view text : {"", "人力资源", "三点五元 "}) EXPECT_EQ(word::process(text), text);
}

}  // namespace
}  // namespace lexwright::itn::zh
