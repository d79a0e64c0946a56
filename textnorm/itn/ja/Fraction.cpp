/*
 * Writes spoken fractions as digits. The shared walk finds 分の between two numeral runs, and the
 * callback here looks back from the denominator, which is spoken first, for a whole number and
 * then for a sign.
 */
#include "textnorm/itn/ja/Fraction.h"

#include "textnorm/itn/cjk/Passes.h"
#include "textnorm/itn/ja/Cardinal.h"

namespace lexwright::itn::ja::fraction {

namespace {

constexpr std::u32string_view kMinus = U"マイナス";

bool is_joiner(char32_t c) { return c == U'と' || c == U'荷'; }

}  // namespace

std::string process(std::string_view text) {
    using cardinal::is_kanji_numeral;
    const auto value = [](std::string_view run) { return cardinal::kanji_to_number(run); };
    return cjk::rewrite_fractions(
        text, U"分の", is_kanji_numeral, value,
        [&](const cjk::CharText& t, std::string& out, std::size_t stop, std::size_t denominator_start, std::uint64_t numerator,
            std::uint64_t denominator) {
            std::string written = std::to_string(numerator) + "/" + std::to_string(denominator);
            // Only a joiner right before the denominator makes a mixed number; the words between an
            // earlier joiner and the denominator stay, with a simple fraction.
            std::size_t lead_end = denominator_start;
            // In 二と三分の一 the denominator starts at 2, the joiner is at 1 and the whole number at 0,
            // so "2 1/3" replaces everything from 0. In 三人と二分の一 no numeral touches と, so lead_end
            // stays put and と is copied.
            if (denominator_start > stop && is_joiner(t.at(denominator_start - 1))) {
                const std::size_t whole_start = t.run_before(denominator_start - 1, stop, is_kanji_numeral);
                if (whole_start < denominator_start - 1) {
                    if (const auto whole = value(t.bytes(whole_start, denominator_start - 1))) {
                        written = std::to_string(*whole) + " " + written;
                        lead_end = whole_start;
                    }
                }
            }
            // The sign is sought before the whole number when there is one. Both lead_end and
            // kMinus.size() count characters, not bytes.
            const bool negative = t.ends_at(lead_end, stop, kMinus);
            t.copy(out, stop, negative ? lead_end - kMinus.size() : lead_end);
            if (negative) out += '-';
            out += written;
        });
}

}  // namespace lexwright::itn::ja::fraction
