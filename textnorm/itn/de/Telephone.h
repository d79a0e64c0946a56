#pragma once
// German spoken telephone numbers: seven or more digit words, grouped ("null drei null eins zwei
// drei vier" gives "030-1234").

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::telephone {

inline constexpr std::array<std::pair<std::string_view, char>, 12> DIGITS{{
    {"null", '0'}, {"eins", '1'}, {"eine", '1'}, {"ein", '1'}, {"zwei", '2'},  {"drei", '3'},
    {"vier", '4'}, {"fünf", '5'}, {"sechs", '6'}, {"sieben", '7'}, {"acht", '8'}, {"neun", '9'},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::telephone
