#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::word {

// The symbols a word may mix with letters and digits, and their words.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 23> SYMBOL_WORDS{{
    {"#", "hash"},
    {"$", "dollar"},
    {"%", "percent"},
    {"&", "and"},
    {"*", "asterisk"},
    {"+", "plus"},
    {"/", "slash"},
    {"=", "equal sign"},
    {"@", "at"},
    {"^", "circumflex"},
    {"_", "underscore"},
    {"|", "vertical bar"},
    {"~", "tilde"},
    {"\u00A3", "pound"},
    {"\u00A5", "yen"},
    {"\u00A7", "section"},
    {"\u00A9", "copyright"},
    {"\u00AE", "registered trademark"},
    {"\u00B0", "degree"},
    {"\u00BA", "degree"},
    {"\u20A9", "won"},
    {"\u20AC", "euro"},
    {"\u2122", "trademark"},
}};

// "R&D", "A+B", "#1", "mp3", "©2024": letter runs as written, digits one by one, symbols as words.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::word
