#pragma once
// Spanish spoken words and phrases written as their usual abbreviations: "doctor" gives "Dr.",
// "estados unidos" gives "EE. UU.", alone or inside the text ("El doctor García" gives
// "El Dr. García"); the rest of the text keeps its case.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> WHITELIST{{
    {"estados unidos", "EE. UU."},
    {"por ejemplo", "p.ej."},
    {"etcétera", "etc."},
    {"doctora", "Dra."},
    {"doctor", "Dr."},
    {"señorita", "Srta."},
    {"señora", "Sra."},
    {"señor", "Sr."},
    {"ustedes", "Uds."},
    {"usted", "Ud."},
}};

// The first phrase of the list found between boundaries (the text's ends, a blank, a comma or a
// full stop), its leftmost occurrence only, replaced.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::whitelist
