#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::fr::electronic {

// The characters of an address that have words besides letters and digits; "." joins pieces.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> CHARACTER_WORDS{{
    {"-", "tiret"},
    {"_", "tiret bas"},
    {"/", "barre oblique"},
    {":", "deux-points"},
    {"~", "tilde"},
}};

// "contact.service@exemple.fr", "https://www.site.fr", "www.ab.fr": spelled character by character.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::electronic
