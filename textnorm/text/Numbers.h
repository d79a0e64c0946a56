#pragma once
// Reading written integers with checked arithmetic: a value that does not fit gives nothing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lexwright {

__extension__ typedef unsigned __int128 uint128;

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

}  // namespace lexwright
