#pragma once
// The French whitelist: abbreviations and titles with their spoken forms, tried before every
// other French rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::fr::whitelist {

// "\u00E0" is one character: "c.-\u00E0-d." is 8 bytes.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 23> WHITELIST{{
    {"M.", "monsieur"},
    {"M", "monsieur"},
    {"Mme", "madame"},
    {"Mme.", "madame"},
    {"Mlle", "mademoiselle"},
    {"Mlle.", "mademoiselle"},
    {"Dr", "docteur"},
    {"Dr.", "docteur"},
    {"Prof.", "professeur"},
    {"St", "saint"},
    {"St.", "saint"},
    {"Jr.", "junior"},
    {"Sr.", "senior"},
    {"c.-\u00E0-d.", "c'est-a-dire"},
    {"c-\u00E0-d", "c'est-a-dire"},
    {"etc.", "et cetera"},
    {"p.ex.", "par exemple"},
    {"Av.", "avenue"},
    {"Bd.", "boulevard"},
    {"Cie", "compagnie"},
    {"Ste", "societe"},
    {"No", "numero"},
    {"no", "numero"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::whitelist
