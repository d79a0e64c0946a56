/*
 * Runs the Mandarin passes over arbitrary input and over texts of about 100 KB. Both tests take
 * the passes from one shared table, so a pass added there is covered by both.
 */
#include "textnorm/itn/testing/Hostile.h"
#include "textnorm/itn/zh/Date.h"
#include "textnorm/itn/zh/Decimal.h"
#include "textnorm/itn/zh/Fraction.h"
#include "textnorm/itn/zh/Money.h"
#include "textnorm/itn/zh/Ordinal.h"
#include "textnorm/itn/zh/Time.h"
#include "textnorm/itn/zh/Whitelist.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright::itn::zh {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& passes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"date", testing::rewriting(date::process)},         {"time", testing::rewriting(time::process)},
        {"decimal", testing::rewriting(decimal::process)},   {"fraction", testing::rewriting(fraction::process)},
        {"ordinal", testing::rewriting(ordinal::process)},   {"money", testing::rewriting(money::process)},
        {"whitelist", testing::rewriting(whitelist::process)},
    };
    return all;
}

TEST(MandarinPassesHostileInput, EveryPassReturnsOnAnyInput) {
    testing::expect_rules_return(0x7A66,
                                 {"二〇二四年三月十五日", "纪元前五十年", "下午三点二十分十五秒", "三点一刻", "五分钟",
                                  "三点零五分", "负三点五", "一万二千点五", "二又三分之一", "百分之五十", "第一百零一",
                                  "五万美元", "三点五万元", "一百印度卢布", "脱氧核糖核酸和核糖核酸", "博士生"},
                                 passes());
}

// Texts of 100 KB that a pass could read again from each of their characters: each pass reads them
// in one walk, and gives valid UTF-8.
TEST(MandarinPassesHostileInput, LongTexts) {
    // These characters take three bytes each, so 34,133 of them come to 102,399 bytes. Dividing by
    // the length of the repeated unit keeps the texts near that size.
    constexpr std::size_t kChars = 100 * 1024 / 3;
    // Some texts are markers with no usable number; others put a unit after a long run of digits,
    // where a pass that searches back from the unit would have the whole run to cross.
    const std::vector<std::string> texts{
        testing::repeated("一", kChars, ""),
        testing::repeated("〇点", kChars / 2, ""),
        testing::repeated("一二三四五六七八九", kChars / 9, "") + "点五元",
        testing::repeated("三点五十", kChars / 4, "") + "分钟",
        testing::repeated("分之", kChars / 2, ""),
        testing::repeated("第一", kChars / 2, "") + "点",
    };
    for (const std::string& text : texts) {
        for (const auto& [name, pass] : passes()) {
            // A pass may give nothing, and then there is no output to check. Cutting a three-byte
            // character apart would fail the check.
            if (const auto out = pass(text)) {
                EXPECT_TRUE(unicode::is_valid_utf8(*out)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::zh
