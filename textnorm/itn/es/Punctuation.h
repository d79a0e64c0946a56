#pragma once
// Spanish spoken punctuation names and their marks: "punto y coma" gives ";".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::punctuation {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PUNCTUATION{{
    {"signo de interrogación", "?"},
    {"signo de exclamación", "!"},
    {"dos puntos", ":"},
    {"punto y coma", ";"},
    {"punto", "."},
    {"coma", ","},
    {"guión", "-"},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::es::punctuation
