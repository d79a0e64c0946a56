/*
 * Feeds the same passes random, mutated and very long texts. Through rewriting, a pass counts as
 * answering only when it changes its input, so the first test fails if no mutated sample makes a
 * given pass write something, or if valid UTF-8 comes out broken.
 */
#include "textnorm/itn/ja/Date.h"
#include "textnorm/itn/ja/Decimal.h"
#include "textnorm/itn/ja/Fraction.h"
#include "textnorm/itn/ja/Ordinal.h"
#include "textnorm/itn/ja/Time.h"
#include "textnorm/itn/testing/Hostile.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright::itn::ja {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& passes() {
    // The static table is built once, on first use, and outlives the call, so returning a
    // reference to it is sound.
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"date", testing::rewriting(date::process)},         {"time", testing::rewriting(time::process)},
        {"fraction", testing::rewriting(fraction::process)}, {"decimal", testing::rewriting(decimal::process)},
        {"ordinal", testing::rewriting(ordinal::process)},
    };
    return all;
}

TEST(JapanesePassesHostileInput, EveryPassReturnsOnAnyInput) {
    // The samples must include something for each pass to rewrite, because a pass that never
    // answers fails the test.
    testing::expect_rules_return(0x6A66,
                                 {"二千二十四年三月十五日", "三から五日", "千九百八十年代", "日曜日", "十時三十分", "零時",
                                  "二と三分の一", "マイナス四分の三", "百点零五", "マイナス零点五", "第二十一回", "三番目"},
                                 passes());
}

// Texts of 100 KB that a pass could read again from each of their characters: each pass reads them
// in one walk, and gives valid UTF-8.
TEST(JapanesePassesHostileInput, LongTexts) {
    // Kana and kanji take three bytes each in UTF-8, so this is 34,133 characters.
    constexpr std::size_t kChars = 100 * 1024 / 3;
    // Each text repeats something a pass looks for; the から row alone offers the range walk 17,066
    // possible ranges.
    const std::vector<std::string> texts{
        testing::repeated("一", kChars, ""),
        testing::repeated("〇点", kChars / 2, ""),
        testing::repeated("一二三四五六七八九", kChars / 9, "") + "点五",
        testing::repeated("十分", kChars / 2, ""),
        testing::repeated("から", kChars / 2, "") + "日",
        testing::repeated("マイナス", kChars / 4, "") + "一点五",
    };
    for (const std::string& text : texts) {
        for (const auto& [name, pass] : passes()) {
            // Nothing comes back when the text is unchanged, and the input was valid already.
            if (const auto out = pass(text)) {
                EXPECT_TRUE(unicode::is_valid_utf8(*out)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::ja
