#pragma once
// French spelled letters: "a bé cé" gives "ABC", "double vé i grec" gives "WY".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::word {

// Letter names, each a whole word, and the two names of two words.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 26> LETTERS{{
    {"a", "A"},     {"bé", "B"},    {"cé", "C"},   {"dé", "D"},    {"e", "E"},      {"effe", "F"},
    {"gé", "G"},    {"hache", "H"}, {"i", "I"},    {"ji", "J"},    {"ka", "K"},     {"elle", "L"},
    {"emme", "M"},  {"enne", "N"},  {"o", "O"},    {"pé", "P"},    {"ku", "Q"},     {"erre", "R"},
    {"esse", "S"},  {"té", "T"},    {"u", "U"},    {"vé", "V"},    {"ixe", "X"},    {"zède", "Z"},
    {"double vé", "W"}, {"i grec", "Y"},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::fr::word
