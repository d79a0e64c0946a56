#include "textnorm/itn/zh/Date.h"

#include <optional>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::zh::date {

namespace {

bool is_digit(char32_t c) { return cardinal::zh_digit_value(c).has_value(); }

// A year spoken digit by digit: one digit per character (二〇二四 is 2024).
std::optional<std::string> year_digits(std::string_view run) {
    std::string out;
    for (char32_t c : cjk::decode(run).chars) out += static_cast<char>('0' + *cardinal::zh_digit_value(c));
    return out;
}

bool never(const cjk::CharText&, std::size_t, std::size_t) { return false; }

}  // namespace

std::string convert_number_before_marker(std::string_view text, std::u32string_view marker, std::int64_t lowest,
                                         std::int64_t highest) {
    return cjk::rewrite_before_marker(
        text, marker, cardinal::is_zh_numeral,
        [&](std::string_view run) -> std::optional<std::string> {
            const auto v = cardinal::zh_to_number(run);
            if (!v || *v < lowest || *v > highest) return std::nullopt;
            return std::to_string(*v);
        },
        never);
}

std::string process(std::string_view text) {
    const std::string era = replace_all(replace_all(text, "纪元前", "公元前"), "纪元", "公元");
    const std::string years = cjk::rewrite_before_marker(era, U"年", is_digit, year_digits, never);
    // A month or a day out of its range stays as spoken, for the passes after this one.
    return convert_number_before_marker(convert_number_before_marker(years, U"月", 1, 12), U"日", 1, 31);
}

}  // namespace lexwright::itn::zh::date
