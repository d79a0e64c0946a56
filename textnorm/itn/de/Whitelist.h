#pragma once
// The German spoken whitelist: spoken phrases written as their usual abbreviations, alone or inside
// the token ("bitte Nummer fünf" gives "bitte Nr. fünf"); the rest of the token keeps its case.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> WHITELIST{{
    {"zum beispiel", "z.B."},
    {"das heißt", "d.h."},
    {"das heisst", "d.h."},
    {"und so weiter", "usw."},
    {"beziehungsweise", "bzw."},
    {"doktor", "Dr."},
    {"professor", "Prof."},
    {"mister", "Mr."},
    {"miss", "Ms."},
    {"misses", "Mrs."},
    {"nummer", "Nr."},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::whitelist
