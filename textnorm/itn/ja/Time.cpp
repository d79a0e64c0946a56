/*
 * Writes the hours first and the minutes in a second pass over the result. 時 itself stays in the
 * text, so the second pass can tell ten minutes from "enough": 十時十分 becomes 10時十分, then 10時10分.
 */
#include "textnorm/itn/ja/Time.h"

#include <optional>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/ja/Date.h"

namespace lexwright::itn::ja::time {

std::string process(std::string_view text) {
    const std::string hours = date::convert_number_before_marker(text, U"時");
    return cjk::rewrite_before_marker(
        hours, U"分", cardinal::is_kanji_numeral,
        [](std::string_view run) -> std::optional<std::string> {
            const auto v = cardinal::kanji_to_number(run);
            if (!v) return std::nullopt;
            return std::to_string(*v);
        },
        [](const cjk::CharText& t, std::size_t run, std::size_t at) {
            // 分の belongs to a fraction; 十分 alone is "enough", unless an hour stands before it.
            if (t.at(at + 1) == U'の') return true;
            // The run must be 十 and nothing more; 二十分 has a run of two and becomes 20分.
            return at == run + 1 && t.at(run) == U'十' && (run == 0 || t.at(run - 1) != U'時');
        });
}

}  // namespace lexwright::itn::ja::time
