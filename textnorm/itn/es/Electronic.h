#pragma once
// Spanish spoken e-mail and web addresses: each spoken symbol or letter name as its character, each
// digit word as its digit, the other words unchanged, all run together: "ana arroba casa punto com"
// gives "ana@casa.com". Only the address is read; the words around it stay as spoken.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::electronic {

// Names of several words, read as consecutive words.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> MULTI_WORD_NAMES{{
    {"dos puntos", ":"}, {"doble ve", "w"}, {"signo de interrogación", "?"}, {"signo igual", "="}, {"i griega", "y"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 23> ONE_WORD_NAMES{{
    {"arroba", "@"}, {"punto", "."}, {"barra", "/"}, {"guion", "-"}, {"guión", "-"}, {"hache", "h"},
    {"equis", "x"},  {"jota", "j"},  {"zeta", "z"},  {"ese", "s"},   {"efe", "f"},   {"ene", "n"},
    {"eme", "m"},    {"ele", "l"},   {"ere", "r"},   {"te", "t"},    {"pe", "p"},    {"ce", "c"},
    {"de", "d"},     {"ge", "g"},    {"ka", "k"},    {"cu", "q"},    {"ye", "y"},
}};

// Letter names and single letters that are also ordinary words ("de", "a", "y"); each is a letter only
// beside another letter or a digit.
inline constexpr std::array<std::string_view, 9> COMMON_WORD_LETTERS{"de", "te", "ese", "pe", "a", "e", "o", "u", "y"};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::electronic
