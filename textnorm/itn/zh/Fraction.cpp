/*
 * Writes spoken fractions with "/" in two steps. percent_decimals first turns 百分之 plus a decimal
 * into a percentage, then the shared fraction pass handles every 分之 that is left. The order
 * matters, because 百分之 itself contains 分之.
 */
#include "textnorm/itn/zh/Fraction.h"

#include "textnorm/itn/cjk/Passes.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/itn/zh/Decimal.h"

namespace lexwright::itn::zh::fraction {

namespace {

// "百分之" before a decimal is a percentage: 百分之二点五 is 2.5%, not 2/100 and a stray 点五.
std::string percent_decimals(std::string_view text) {
    static constexpr std::string_view kPercent = "百分之";
    std::string out;
    // The first byte not yet written to out. In 百分之二点五 the number starts at byte 9 and takes 9
    // bytes, so from becomes 18.
    std::size_t from = 0;
    for (std::size_t at = text.find(kPercent); at != std::string_view::npos; at = text.find(kPercent, from)) {
        const std::size_t number = at + kPercent.size();
        const auto decimal = decimal::parse_zh_decimal_at(text.substr(number));
        // Without a "." in the written form the marker is copied and kept for the fraction step,
        // which makes 百分之二 2/100.
        if (!decimal || decimal->first.find('.') == std::string::npos) {
            out.append(text.substr(from, number - from));
            from = number;
            continue;
        }
        out.append(text.substr(from, at - from)).append(decimal->first).append("%");
        from = number + decimal->second;
    }
    // Every match moves from past its marker, so 0 means that there was none.
    if (from == 0) return std::string(text);
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string process(std::string_view input) {
    const std::string percents = percent_decimals(input);
    const std::string_view text = percents;
    using cardinal::is_zh_numeral;
    const auto value = [](std::string_view run) { return cardinal::zh_to_number(run); };
    return cjk::rewrite_fractions(
        text, U"分之", is_zh_numeral, value,
        [&](const cjk::CharText& t, std::string& out, std::size_t stop, std::size_t denominator_start, std::int64_t numerator,
            std::int64_t denominator) {
            // The end of the text copied unchanged. It moves left only when a whole part is read:
            // in 二又三分之一 it goes from 2 to 0, and 2又 is written anew. Without a readable number
            // before 又, that text is copied as it stands.
            std::size_t prefix_end = denominator_start;
            std::string whole;
            if (t.ends_at(denominator_start, stop, U"又")) {
                const std::size_t whole_start = t.run_before(denominator_start - 1, stop, is_zh_numeral);
                if (whole_start < denominator_start - 1) {
                    if (const auto w = value(t.bytes(whole_start, denominator_start - 1))) {
                        prefix_end = whole_start;
                        whole = std::to_string(*w) + "又";
                    }
                }
            }
            t.copy(out, stop, prefix_end);
            out.append(whole).append(std::to_string(numerator)).append("/").append(std::to_string(denominator));
        });
}

}  // namespace lexwright::itn::zh::fraction
