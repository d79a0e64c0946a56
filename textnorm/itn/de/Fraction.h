#pragma once
// German spoken fractions: "drei viertel" gives "3/4", "zwei drei viertel" gives "2 3/4",
// "drei zwei hundertstel" gives "3/200".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::fraction {

// Denominators spoken as one word; larger ones are read from two or more words ending in "stel".
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 44> DENOMINATORS{{
    {"halb", 2},          {"halbe", 2},        {"halbes", 2},       {"halber", 2},       {"halben", 2},
    {"halbem", 2},        {"drittel", 3},      {"drittels", 3},     {"viertel", 4},      {"viertels", 4},
    {"fünftel", 5},       {"fünftels", 5},     {"sechstel", 6},     {"sechstels", 6},    {"siebtel", 7},
    {"siebtels", 7},      {"achtel", 8},       {"achtels", 8},      {"neuntel", 9},      {"neuntels", 9},
    {"zehntel", 10},      {"zehntels", 10},    {"elftel", 11},      {"elftels", 11},     {"zwölftel", 12},
    {"zwölftels", 12},    {"dreizehntel", 13}, {"vierzehntel", 14}, {"fünfzehntel", 15}, {"sechzehntel", 16},
    {"siebzehntel", 17},  {"achtzehntel", 18}, {"neunzehntel", 19}, {"zwanzigstel", 20}, {"dreißigstel", 30},
    {"dreissigstel", 30}, {"vierzigstel", 40}, {"fünfzigstel", 50}, {"sechzigstel", 60}, {"siebzigstel", 70},
    {"achtzigstel", 80},  {"neunzigstel", 90}, {"hundertstel", 100}, {"nulltel", 0},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::fraction
