#include "textnorm/itn/zh/Fraction.h"

#include "textnorm/itn/cjk/Passes.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh::fraction {

std::string process(std::string_view text) {
    using cardinal::is_zh_numeral;
    const auto value = [](std::string_view run) { return cardinal::zh_to_number(run); };
    return cjk::rewrite_fractions(
        text, U"分之", is_zh_numeral, value,
        [&](const cjk::CharText& t, std::string& out, std::size_t stop, std::size_t denominator_start, std::int64_t numerator,
            std::int64_t denominator) {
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
