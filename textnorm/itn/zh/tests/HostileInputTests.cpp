/*
 * Feeds the numeral readers arbitrary and very long input, checking that they return and that what
 * they write stays bounded.
 */
#include "textnorm/itn/testing/Hostile.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh {
namespace {

TEST(MandarinHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0x2411,
        {"我有一千五百块", "三亿二千万零五", "五万三", "一起去", "九千九百九十九万九千九百九十九亿", "壹万贰仟", "万一"},
        {{"replace", [](std::string_view t) { return cardinal::replace_zh_numbers(t) != t; }},
         {"number", [](std::string_view t) { return cardinal::zh_to_number(t).has_value(); }},
         {"cardinal", [](std::string_view t) { return cardinal::format_zh_cardinal(t).has_value(); }},
         {"ordinal", [](std::string_view t) { return cardinal::format_zh_ordinal(t).has_value(); }}});
}

TEST(MandarinHostileInput, LongRuns) {
    for (std::string_view run : {"九", "亿", "万", "零", "千", "一起"}) {
        const std::string text = testing::repeated(run, 50000, "");
        // A written form keeps at most one large unit after its digits ("1,200万").
        testing::expect_rewrite_within(cardinal::replace_zh_numbers(text), text, testing::longest_grouped + 3);
        testing::expect_answer_within(cardinal::format_zh_cardinal(text), testing::longest_grouped + 3, text);
        testing::expect_answer_within(cardinal::format_zh_ordinal(text), testing::longest_int64 + 3, text);
    }
}

}  // namespace
}  // namespace lexwright::itn::zh
