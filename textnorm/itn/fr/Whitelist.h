#pragma once
// Spoken French titles and their written abbreviations, with raised letters.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> WHITELIST{{
    {"docteur", "D\u02B3"},
    {"docteures", "D\u02B3\u1D49\u02E2"},
    {"monsieur", "M."},
    {"messieurs", "MM."},
    {"madame", "M\u1D50\u1D49"},
    {"mesdames", "M\u1D50\u1D49\u02E2"},
    {"mademoiselle", "M\u02E1\u02E1\u1D49"},
    {"mademoiselles", "M\u02E1\u02E1\u1D49\u02E2"},
}};

// The written form of a text that is exactly one spoken title, or nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::whitelist
