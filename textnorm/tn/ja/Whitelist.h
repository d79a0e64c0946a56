#pragma once
// The Japanese whitelist: abbreviations and titles with their spoken forms, tried before every
// other Japanese rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::ja::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> WHITELIST{{
    {"Dr.", "dokutaa"},
    {"Dr", "dokutaa"},
    {"Mr.", "misutaa"},
    {"Mr", "misutaa"},
    {"Mrs.", "misizu"},
    {"Mrs", "misizu"},
    {"Ms.", "mizu"},
    {"Ms", "mizu"},
    {"Prof.", "kyouju"},
    {"St.", "seinto"},
    {"Jr.", "junia"},
    {"Sr.", "shinia"},
    {"etc.", "nado"},
    {"vs.", "tai"},
    {"vs", "tai"},
    {"No.", "bangou"},
    {"Inc.", "kabushiki gaisha"},
    {"Ltd.", "yuugen gaisha"},
    {"Co.", "gaisha"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::whitelist
