#pragma once
// German spoken punctuation names: "fragezeichen" gives "?".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::punctuation {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> PUNCTUATION{{
    {"fragezeichen", "?"}, {"ausrufezeichen", "!"}, {"doppelpunkt", ":"},
    {"semikolon", ";"},    {"punkt", "."},          {"komma", ","},
    {"bindestrich", "-"},  {"gedankenstrich", "\u2014"}, {"anführungszeichen", "\""},
}};

// The mark of a text that is exactly one punctuation name, or nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::de::punctuation
