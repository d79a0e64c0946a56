#pragma once
// German spoken e-mail and web addresses: "anna at firma punkt de" gives "anna@firma.de",
// "x doppelpunkt slash slash y punkt z" gives "x://y.z". Words in front of the address stay as
// spoken: "schreib an anna at firma punkt de" gives "schreib an anna@firma.de".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::electronic {

// Words of an address written as characters; every other word is written as it stands.
// "minus" is the hyphen as it is also said ("uni minus bonn").
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 22> ADDRESS_WORDS{{
    {"null", "0"},     {"eins", "1"},        {"eine", "1"},        {"ein", "1"},
    {"zwei", "2"},     {"drei", "3"},        {"vier", "4"},        {"fünf", "5"},
    {"sechs", "6"},    {"sieben", "7"},      {"acht", "8"},        {"neun", "9"},
    {"at", "@"},       {"punkt", "."},       {"slash", "/"},       {"tilde", "~"},
    {"bindestrich", "-"}, {"unterstrich", "_"}, {"doppelpunkt", ":"}, {"fragezeichen", "?"},
    {"gleichheitszeichen", "="}, {"minus", "-"},
}};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::de::electronic
