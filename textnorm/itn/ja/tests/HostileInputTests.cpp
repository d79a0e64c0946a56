/*
 * Checks that the numeral core returns on random, mutated and very long input. An input counts as
 * answered when the text changed or a value was found, and the rewrites of long runs are also held
 * to a size limit.
 */
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::ja {
namespace {

TEST(JapaneseHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0x1a11,
        {"三千五百円", "一億二千万人", "十分です", "九千九百九十九兆九千九百九十九億", "二〇二四年", "万一"},
        {{"replace", [](std::string_view t) { return cardinal::replace_kanji_numbers(t) != t; }},
         {"number", [](std::string_view t) { return cardinal::kanji_to_number(t).has_value(); }}});
}

TEST(JapaneseHostileInput, LongRuns) {
    for (std::string_view run : {"九", "兆", "万", "千", "一緒"}) {
        // With the empty separator, a repeated numeral forms one unbroken run.
        const std::string text = testing::repeated(run, testing::long_run_words, "");
        testing::expect_rewrite_within(cardinal::replace_kanji_numbers(text), text, testing::longest_grouped);
        (void)cardinal::kanji_to_number(text);
    }
}

}  // namespace
}  // namespace lexwright::itn::ja
