/*
 * Copies the text through each 第 and writes the numeral run right after it in digits. A run for
 * which format_zh_ordinal gives nothing is copied as spoken.
 */
#include "textnorm/itn/zh/Ordinal.h"

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh::ordinal {

std::string process(std::string_view text) {
    const cjk::CharText t(text);
    std::string out;
    out.reserve(text.size());
    std::size_t stop = 0;
    for (std::size_t at; (at = t.find(U"第", stop)) != std::u32string_view::npos;) {
        t.copy(out, stop, at + 1);
        const std::size_t end = t.run_after(at + 1, cardinal::is_zh_numeral);
        if (end > at + 1) {
            if (const auto written = cardinal::format_zh_ordinal(t.bytes(at + 1, end)))
                out += *written;
            else
                t.copy(out, at + 1, end);
        }
        // Always past the marker, even without numerals, so the search moves on.
        stop = end;
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace lexwright::itn::zh::ordinal
