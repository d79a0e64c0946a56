#include "textnorm/text/Numbers.h"

namespace lexwright {

std::optional<std::int64_t> parse_i64_digits(std::string_view digits) {
    const auto v = parse_digits<std::uint64_t>(digits);
    if (!v || *v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = parse_digits<std::uint64_t>(text);
    if (!magnitude) return std::nullopt;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) {
        if (*magnitude > limit) return std::nullopt;
        return static_cast<std::int64_t>(*magnitude);
    }
    if (*magnitude > limit + 1) return std::nullopt;
    if (*magnitude == limit + 1) return INT64_MIN;
    return -static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    return parse_digits<std::uint32_t>(text);
}

}  // namespace lexwright
