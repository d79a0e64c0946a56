/*
 * Converts between digit text and integers without signed overflow. The parsers read an unsigned
 * magnitude through parse_digits, which rejects empty, non-digit and overflowing input, and then
 * check the target range. The writers go the other way: they take the unsigned magnitude, write
 * its digits and put the sign in front.
 */
#include "textnorm/text/Numbers.h"

#include <limits>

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
    // The negative range reaches one further than the positive. "-9223372036854775808" has the
    // magnitude limit + 1, which has no positive int64_t form to negate, so INT64_MIN is returned
    // directly.
    if (*magnitude > limit + 1) return std::nullopt;
    if (*magnitude == limit + 1) return INT64_MIN;
    return -static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    return parse_digits<std::uint32_t>(text);
}

namespace {

// The magnitude is taken unsigned, so the most negative value has one too.
std::string magnitude_digits(uint128 magnitude) {
    // The largest 128-bit value has 39 digits. They are written backwards from the end, lowest
    // first.
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The body runs before the test, so zero gives "0" and not an empty string.
    do {
        *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude > 0);
    return std::string(p, end);
}

}  // namespace

std::optional<std::int64_t> to_int64(int128 value) {
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string to_decimal(int128 value) {
    return to_decimal(value, false);
}

std::string to_decimal(int128 value, bool negated) {
    std::string out = negated || value < 0 ? "-" : "";
    out += magnitude_digits(magnitude_of<uint128>(value));
    return out;
}

std::string format_with_commas(std::int64_t value) {
    const std::string digits = magnitude_digits(magnitude_of<std::uint64_t>(value));
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234 at i = 1, with three
        // left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace lexwright
