#pragma once
// The Hindi whitelist: abbreviations and titles with their spoken forms, tried before every
// other Hindi rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::hi::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> WHITELIST{{
    {"Dr.", "daaktor"},
    {"Dr", "daaktor"},
    {"Mr.", "shri"},
    {"Mr", "shri"},
    {"Mrs.", "shreemati"},
    {"Mrs", "shreemati"},
    {"Ms.", "sushri"},
    {"Ms", "sushri"},
    {"Shri", "shri"},
    {"Smt.", "shreemati"},
    {"Prof.", "pradhyaapak"},
    {"St.", "sant"},
    {"Jr.", "kanishth"},
    {"Sr.", "varishth"},
    {"etc.", "ityaadi"},
    {"vs.", "banam"},
    {"vs", "banam"},
    {"No.", "sankhya"},
    {"Km", "kilometre"},
    {"Rs.", "rupaye"},
    {"Rs", "rupaye"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::whitelist
