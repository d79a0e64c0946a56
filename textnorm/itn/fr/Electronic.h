#pragma once
// French spoken e-mail addresses: "a point b arobase c point d" gives "a.b@c.d".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::electronic {

// Words written as characters inside an address, besides the digit words; "tiret du bas" is read
// as one before "tiret".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ADDRESS_WORDS{{
    {"point", "."}, {"tiret", "-"}, {"sous-tiret", "_"}, {"underscore", "_"},
}};
inline constexpr std::string_view LOW_LINE_PHRASE = "tiret du bas";

// The characters of one side of an address: its words written together, each address word as its
// characters and every other word as it stands.
std::string spoken_address_to_text(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::electronic
