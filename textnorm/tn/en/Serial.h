#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::serial {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> SYMBOLS{{
    {"#", "hash"}, {"$", "dollar"}, {"%", "percent"}, {"&", "and"}, {"*", "asterisk"}, {"+", "plus"},
    {"=", "equals"}, {"@", "at"}, {"\u00A3", "pound"}, {"\u00A5", "yen"}, {"\u20AC", "euro"}, {"\u20A9", "won"},
}};

// "B52", "AB-12", "24/7", "5/s": letters stay as written, digit runs and symbols become words.
std::optional<std::string> parse(std::string_view text);

// Speaks one segment (no "-" or "/") onto `out`; false when it holds a character that is not allowed.
bool serial_segment_words(std::string_view segment, std::string& out);

}  // namespace lexwright::tn::en::serial
