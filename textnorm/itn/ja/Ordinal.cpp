/*
 * Writes ordinals in two steps: the numbers before 番目 first, then the numbers after 第 in one walk
 * over that result. 第三番目 is finished by the first step, and the walk then finds no kanji run after
 * 第.
 */
#include "textnorm/itn/ja/Ordinal.h"

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/ja/Date.h"

namespace lexwright::itn::ja::ordinal {

std::string process(std::string_view text) {
    const std::string suffixed = date::convert_number_before_marker(text, U"番目");
    const cjk::CharText t(suffixed);
    std::string out;
    out.reserve(suffixed.size());
    std::size_t stop = 0;
    for (std::size_t at; (at = t.find(U"第", stop)) != std::u32string_view::npos;) {
        t.copy(out, stop, at + 1);
        const std::size_t end = t.run_after(at + 1, cardinal::is_kanji_numeral);
        if (end > at + 1) {
            if (const auto v = cardinal::kanji_to_number(t.bytes(at + 1, end)))
                out += std::to_string(*v);
            else
                t.copy(out, at + 1, end);
        }
        // Without a run, end is at + 1, so the walk still moves past 第.
        stop = end;
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace lexwright::itn::ja::ordinal
