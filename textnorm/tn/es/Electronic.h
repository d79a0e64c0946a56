#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::es::electronic {

// The characters of an address that have words besides letters and digits; "." joins pieces.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> CHARACTER_WORDS{{
    {"-", "guion"},
    {"/", "barra"},
    {":", "dos puntos"},
    {"_", "guion bajo"},
    {"~", "tilde"},
}};

// "info.ventas@correo.es", "https://www.sitio.es", "www.ab.es": spelled character by character.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::electronic
