#pragma once
// The Mandarin whitelist: abbreviations and titles with their spoken forms, tried before every
// other Mandarin rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::zh::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> WHITELIST{{
    {"Dr.", "boshi"},
    {"Dr", "boshi"},
    {"Mr.", "xiansheng"},
    {"Mr", "xiansheng"},
    {"Mrs.", "taitai"},
    {"Mrs", "taitai"},
    {"Ms.", "nvshi"},
    {"Ms", "nvshi"},
    {"Prof.", "jiaoshou"},
    {"St.", "sheng"},
    {"Jr.", "xiao"},
    {"Sr.", "lao"},
    {"etc.", "deng deng"},
    {"vs.", "dui"},
    {"vs", "dui"},
    {"No.", "hao"},
    {"Inc.", "gongsi"},
    {"Ltd.", "youxian gongsi"},
    {"Co.", "gongsi"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::whitelist
