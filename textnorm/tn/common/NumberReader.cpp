#include "textnorm/tn/common/NumberReader.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

namespace {

// The no-break space, and the narrow one French and German typesetting group thousands with.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

// The length of the separator at `pos` (blank, no-break space or one of `marks`), or 0.
std::size_t separator_at(std::string_view text, std::size_t pos, std::string_view marks, bool blanks, bool& blank) {
    blank = false;
    if (blanks && text[pos] == ' ') return blank = true, 1;
    if (blanks && text.substr(pos).starts_with(kNoBreakSpace)) return blank = true, kNoBreakSpace.size();
    if (blanks && text.substr(pos).starts_with(kNarrowNoBreakSpace)) return blank = true, kNarrowNoBreakSpace.size();
    return marks.find(text[pos]) != std::string_view::npos ? 1 : 0;
}

// Digit runs split by single separators; a run after a blank has exactly three digits, and so has a
// run after one of `three_marks`. Gives the digits, the length of the first run and whether a blank
// or a mark of `three_marks` grouped them.
struct Groups {
    std::string digits;
    std::size_t first = 0;
    bool blank = false;
    bool marked = false;
};

std::optional<Groups> read_groups(std::string_view text, std::string_view marks, std::string_view three_marks,
                                  bool blanks) {
    Groups g;
    std::size_t pos = 0;
    bool firstRun = true;
    bool needThree = false;
    while (true) {
        const std::size_t start = pos;
        while (pos < text.size() && is_ascii_digit(text[pos])) g.digits += text[pos++];
        const std::size_t run = pos - start;
        if (run == 0 || (needThree && run != 3)) return std::nullopt;
        if (firstRun) g.first = run;
        firstRun = false;
        if (pos == text.size()) return g;
        bool blank = false;
        const std::size_t sep = separator_at(text, pos, marks, blanks, blank);
        if (sep == 0) return std::nullopt;
        const bool marked = three_marks.find(text[pos]) != std::string_view::npos;
        needThree = blank || marked;
        g.blank = g.blank || blank;
        g.marked = g.marked || marked;
        pos += sep;
    }
}

// Blanks after the sign are allowed where blanks may group the digits.
std::string_view after_sign(std::string_view text, bool& negative, bool blanks) {
    negative = !text.empty() && text[0] == '-';
    if (!negative) return text;
    return blanks ? trim_start_whitespace(text.substr(1)) : text.substr(1);
}

// The integer part with the thousands mark as a true thousands mark.
std::optional<Groups> thousands(std::string_view text, NumberFormat format) {
    const char mark[] = {format.thousands_mark, '\0'};
    auto g = read_groups(text, mark, mark, format.blank_groups);
    if (!g) return std::nullopt;
    if (g->marked && (g->first > 3 || text[0] == '0')) return std::nullopt;
    return g;
}

}  // namespace

std::optional<std::string> grouped_digits(std::string_view body) {
    auto g = read_groups(body, ",.", "", true);
    if (!g) return std::nullopt;
    return std::move(g->digits);
}

std::optional<GroupedInteger> read_grouped_integer(std::string_view text) {
    GroupedInteger out;
    const std::string_view body = after_sign(trim_whitespace(text), out.negative, true);
    auto digits = grouped_digits(body);
    if (!digits) return std::nullopt;
    out.digits = std::move(*digits);
    return out;
}

std::optional<WrittenNumber> read_number(std::string_view text, NumberFormat format) {
    WrittenNumber out;
    const std::string_view body = after_sign(trim_whitespace(text), out.negative, format.blank_groups);
    if (body.empty()) return std::nullopt;
    const char decimal = format.thousands_mark == '.' ? ',' : '.';

    std::size_t at = body.find(decimal);
    if (at == std::string_view::npos) {
        if (auto whole = thousands(body, format)) {
            out.integer = std::move(whole->digits);
            out.blank_grouped = whole->blank;
            return out;
        }
        at = body.find(format.thousands_mark);
        if (at == std::string_view::npos || body.find(format.thousands_mark, at + 1) != std::string_view::npos)
            return std::nullopt;
    }
    const std::string_view integer = body.substr(0, at);
    const std::string_view fraction = body.substr(at + 1);
    if (!std::all_of(fraction.begin(), fraction.end(), is_ascii_digit)) return std::nullopt;
    if (!integer.empty()) {
        auto whole = thousands(integer, format);
        if (!whole) return std::nullopt;
        out.integer = std::move(whole->digits);
        out.blank_grouped = whole->blank;
    }
    out.decimal_mark = body[at];
    out.fraction = std::string(fraction);
    return out;
}

std::optional<ScaledDecimal> read_point_decimal_number(std::string_view number) {
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    std::string_view integer = number.substr(0, point);
    const std::string_view fraction = number.substr(point + 1);
    const bool negative = integer.starts_with('-');
    if (negative) integer.remove_prefix(1);
    if (!is_ascii_digits(fraction) || (!integer.empty() && !is_ascii_digits(integer))) return std::nullopt;
    const auto value = integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(integer);
    if (!value) return std::nullopt;
    return ScaledDecimal{negative, *value, '.', std::string(fraction), {}};
}

}  // namespace lexwright::tn
