/*
 * Rewrites spoken dates in a chain of passes over the whole text, where each pass reads what the
 * one before it wrote. Weekdays go first, then ranges, then single numbers before 世紀, 年代, 年, 月 and
 * 日. Digits already written are no kanji numerals, so a later pass does not read them again. The
 * time and ordinal passes use convert_number_before_marker too.
 */
#include "textnorm/itn/ja/Date.h"

#include <optional>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::ja::date {

static_assert(filled(WEEKDAYS));

namespace {

using cardinal::is_kanji_numeral;

constexpr std::uint64_t kLastMonth = 12;

// convert_number_before_marker with a lowest value, and `keep` naming the occurrences that stay as
// they stand.
template <class Keep>
std::string convert_before(std::string_view text, std::u32string_view marker, std::uint64_t lowest, std::uint64_t highest,
                           Keep keep) {
    return cjk::rewrite_before_marker(
        text, marker, is_kanji_numeral,
        [&](std::string_view run) -> std::optional<std::string> {
            const auto v = cardinal::kanji_to_number(run);
            // Both bounds are inclusive. 二〇二四 has no value at all and 零月 falls below the lowest
            // month, so both runs are left as spoken.
            if (!v || *v < lowest || *v > highest) return std::nullopt;
            return std::to_string(*v);
        },
        keep);
}

bool never(const cjk::CharText&, std::size_t, std::size_t) { return false; }

// "三から五日": both ends of a range before "日", "月" or "年代".
std::string ranges(std::string_view text) {
    const cjk::CharText t(text);
    const auto value = [&](std::size_t begin, std::size_t end) { return cardinal::kanji_to_number(t.bytes(begin, end)); };
    std::string out;
    out.reserve(text.size());
    std::size_t stop = 0;
    // stop is the end of what has been written, and no run is read back past it.
    for (std::size_t at; (at = t.find(U"から", stop)) != std::u32string_view::npos;) {
        const std::size_t first = t.run_before(at, stop, is_kanji_numeral);
        const std::size_t rest = t.run_after(at + 2, is_kanji_numeral);
        const bool months = t.has_at(rest, U"月");
        const bool marked = months || t.has_at(rest, U"日") || t.has_at(rest, U"年代");
        // Each end is read only when the steps before it succeed, so an empty `to` stands for a
        // missing marker, a missing run or a run without a value.
        const auto from = first < at && marked ? value(first, at) : std::nullopt;
        const auto to = rest > at + 2 && from ? value(at + 2, rest) : std::nullopt;
        // A range of months stays as spoken when an end is no month.
        const bool in_range = !months || (from && to && *from >= 1 && *from <= kLastMonth && *to >= 1 && *to <= kLastMonth);
        if (!to || !in_range) {
            t.copy(out, stop, at + 2);
            // Only から is passed over, so the number after it can still open the next range:
            // 三から五から七日 gives 三から5〜7日.
            stop = at + 2;
            continue;
        }
        t.copy(out, stop, first);
        out.append(std::to_string(*from)).append("〜").append(std::to_string(*to));
        // The marker is not consumed here; it is copied with the text that follows.
        stop = rest;
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace

std::string convert_number_before_marker(std::string_view text, std::u32string_view marker, std::uint64_t highest) {
    return convert_before(text, marker, 0, highest, never);
}

std::string process(std::string_view text) {
    std::string out(text);
    for (const auto& [spoken, mark] : WEEKDAYS)
        if (out.find(spoken) != std::string::npos) out = replace_all(out, spoken, mark);
    // Ranges must come before the single numbers: the 日 pass alone would turn 三から五日 into 三から5日 and
    // hide the range.
    out = ranges(out);
    out = convert_number_before_marker(out, U"世紀");
    out = convert_number_before_marker(out, U"年代");
    // A 年 followed by 代 belongs to the decade pass above.
    out = convert_before(out, U"年", 0, std::numeric_limits<std::uint64_t>::max(),
                         [](const cjk::CharText& t, std::size_t, std::size_t at) { return t.at(at + 1) == U'代'; });
    // A month out of its range stays as spoken; 日 and 分 also count days and minutes, unbounded.
    out = convert_before(out, U"月", 1, kLastMonth, never);
    return convert_before(out, U"日", 0, std::numeric_limits<std::uint64_t>::max(),
                          [](const cjk::CharText& t, std::size_t, std::size_t at) {
                              // A 日 right after a bracket is the mark of a weekday, not a day.
                              return at > 0 && (t.at(at - 1) == U'(' || t.at(at - 1) == U'（');
                          });
}

}  // namespace lexwright::itn::ja::date
