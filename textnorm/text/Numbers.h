#pragma once
// Reading written integers with checked arithmetic: a value that does not fit gives nothing.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright {

__extension__ typedef unsigned __int128 uint128;
__extension__ typedef __int128 int128;

inline constexpr int128 kInt128Max = static_cast<int128>(~uint128(0) >> 1);

// A non-empty run of ASCII digits and nothing else, as an unsigned value of type T.
template <class T>
std::optional<T> parse_digits(std::string_view digits) {
    static_assert(T(0) < T(-1), "unsigned types only");
    if (digits.empty()) return std::nullopt;
    const T max = T(-1);
    T value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const T d = static_cast<T>(c - '0');
        if (value > (max - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// ASCII digits only (no sign), fitting a signed 64-bit value.
std::optional<std::int64_t> parse_i64_digits(std::string_view digits);

// An optional single "+" or "-", then ASCII digits only, fitting a signed 64-bit value.
std::optional<std::int64_t> parse_i64(std::string_view text);

// An optional single "+", then ASCII digits only, fitting an unsigned 32-bit value.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// |value| as the unsigned type of the same width, the most negative value included, without any
// wrap-around.
template <class Unsigned, class Signed>
constexpr Unsigned magnitude_of(Signed value) {
    return value < 0 ? static_cast<Unsigned>(-(value + 1)) + 1 : static_cast<Unsigned>(value);
}

// The value as a signed 64-bit integer, or nothing when it does not fit.
std::optional<std::int64_t> to_int64(int128 value);

// Decimal digits of a signed 128-bit value, with "-" in front of a negative one; no grouping.
std::string to_decimal(int128 value);

// The same behind a "-" when a spoken sign word ("minus") made the number negative.
std::string to_decimal(int128 value, bool negated);

// A spoken number in digits: the value `read` gives for `text`, or for what follows the first of
// the `sign_words` ("minus ") that `text` starts with, then behind a "-"; nothing when `read` gives
// nothing.
template <class Read>
std::optional<std::string> read_with_sign(std::string_view text, std::initializer_list<std::string_view> sign_words,
                                          Read read) {
    bool negated = false;
    for (std::string_view sign : sign_words) {
        if (text.starts_with(sign)) {
            text.remove_prefix(sign.size());
            negated = true;
            break;
        }
    }
    const std::optional<int128> value = read(text);
    if (!value) return std::nullopt;
    return to_decimal(*value, negated);
}

// Digits grouped by three with ",", with "-" in front of a negative value (-1234 gives -1,234).
std::string format_with_commas(std::int64_t value);

}  // namespace lexwright
