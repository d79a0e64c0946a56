#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinNumberNormalizer.h"

namespace vocalith {
namespace number_normalizer_test {
namespace {

std::string normalize(const std::string& text) { return MandarinNumberNormalizer::normalize(text); }

struct Case {
    const char* text;
    const char* spoken;
};

void expectAll(std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(normalize(c.text), c.spoken) << c.text;
}

TEST(MandarinNumberNormalizer, DatesAndTimes) {
    expectAll({
        {"2024年3月15日", "二零二四年三月十五日"},
        {"2024年3月15号", "二零二四年三月十五日"},
        {"2024-03-05", "二零二四年三月五日"},
        {"2024/3/5", "二零二四年三月五日"},
        {"2024年", "二零二四年"},
        {"2024年3月", "二零二四年三月"},
        {"2024年10月1日开幕", "二零二四年十月一日开幕"},
        {"08:05", "八点五分"},
        {"10:30:00", "十点三十分零秒"},
        {"23:59到了", "二十三点五十九分到了"},
    });
}

TEST(MandarinNumberNormalizer, AmountsPercentagesFractionsDecimals) {
    expectAll({
        {"¥12.50", "十二点五元"},
        {"￥8", "八元"},
        {"$3", "三美元"},
        {"€0.5", "零点五欧元"},
        {"£1.25", "一点二五英镑"},
        {"50%", "百分之五十"},
        {"12.5%", "百分之十二点五"},
        {"3/4", "四分之三"},
        {"3.0", "三"},
        {"3.05", "三点零五"},
        {"0.50", "零点五"},
        {"0.00", "零"},
    });
}

TEST(MandarinNumberNormalizer, Integers) {
    expectAll({
        {"0", "零"},
        {"007", "七"},
        {"10", "十"},
        {"15", "十五"},
        {"20", "二十"},
        {"110", "一百一十"},
        {"112", "一百一十二"},
        {"1005", "一千零五"},
        {"1050", "一千零五十"},
        {"2000", "二千"},
        {"10005", "一万零五"},
        {"10500", "一万零五百"},
        {"100012", "十万零一十二"},
        {"100000000", "一亿"},
        {"100010000", "一亿零一万"},
        {"1000000000000", "一兆"},
        {"9223372036854775807", "九二二三三七二零三六八五四七七五八零七"},  // 10^16 and above: digit by digit
        {"12345678901234567", "一二三四五六七八九零一二三四五六七"},
        {"1234567890123456", "一千二百三十四兆五千六百七十八亿九千零一十二万三千四百五十六"},
        {"没有数字的句子。", "没有数字的句子。"},
        {"", ""},
    });
}

// Faults of the straight reading, each with the reading it gave before.
TEST(MandarinNumberNormalizer, MendedReadings) {
    expectAll({
        // A whole zero group passed over reads 零 (was 一亿一千, 一兆一千).
        {"100001000", "一亿零一千"},
        {"1000000001000", "一兆零一千"},
        {"100000001", "一亿零一"},
        {"10000001000", "一百亿零一千"},
        // Thousands marks (was 一,零).
        {"1,000", "一千"},
        {"12,345", "一万二千三百四十五"},
        {"1,000,000", "一百万"},
        {"$1,299.99", "一千二百九十九点九九美元"},
        {"价格,1,000元", "价格,一千元"},
        // Commas that are not thousands marks stay.
        {"3,4", "三,四"},
        {"1,2345", "一,二千三百四十五"},
        {"1,000,00", "一,零,零"},
        {"1,2,000", "一,二,零"},
        {"1234,567", "一千二百三十四,五百六十七"},
        {"0,761", "零,七百六十一"},  // a first group beginning with 0
        {"价格,070,605元", "价格,七十,六百零五元"},
        {"07,000", "七,零"},
        // Digits beyond 64 bits are read one by one (were left as digits).
        {"99999999999999999999", "九九九九九九九九九九九九九九九九九九九九"},
        {"9223372036854775808", "九二二三三七二零三六八五四七七五八零八"},
        {"1/100000000000000000000", "一零零零零零零零零零零零零零零零零零零零零分之一"},
    });
}

TEST(MandarinNumberNormalizer, DigitsOfOtherScripts) {
    expectAll({
        // Digits are read by their value; a run that is no ASCII integer is spelled (it was left as
        // written, ASCII digits among it too).
        {"\u0662\u0660\u0662\u0664年", "二零二四年"},
        {"\uFF13", "三"},
        {"\uFF11\uFF10%", "百分之一零"},
        {"1\u0663", "一三"},
    });
}

// No ASCII digit survives, whatever surrounds it: the model would read it as a tone.
TEST(MandarinNumberNormalizer, HostileTextKeepsNoAsciiDigit) {
    const std::vector<std::string> pieces{
        "0", "12", "1,000", "3.", ".5", "2024-1-1", "12:3", "99:99:99", "¥", "$.5", "%", "/", "1/", "/2",
        "\uFF13", "\u0663", "中文", "a\u0301", "\xFF", "\xED\xA0\x80", "\xE4\xB8", " ", "\n", "年", "月", "号",
        "\U0001D7D9", "12345678901234567890123", "-", ",",
    };
    std::mt19937 random(89);
    std::string text;
    while (text.size() < (1u << 20)) text += pieces[random() % pieces.size()];
    const std::string spoken = normalize(text);
    EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos);
}

// Hostile input: long runs are read in one pass, not rescanned from every digit.
TEST(MandarinNumberNormalizer, LongDigitRuns) {
    const std::string digits(200000, '7');
    std::string spelled;
    for (std::size_t i = 0; i < digits.size(); ++i) spelled += "七";
    // Compared as flags: a failure would print megabytes.
    EXPECT_TRUE(normalize(digits + "/" + digits + "%") == spelled + "/百分之" + spelled);
    EXPECT_TRUE(normalize(digits + "." + digits + "x") == spelled + "点" + spelled + "x");
    EXPECT_TRUE(normalize(digits + "," + digits) == spelled + "," + spelled);
}

}  // namespace
}  // namespace number_normalizer_test
}  // namespace vocalith
