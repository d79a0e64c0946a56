#pragma once
// French spoken punctuation names: "point d'interrogation" gives "?", "virgule" gives ",".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::punctuation {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 26> PUNCTUATION{{
    {"point d'interrogation", "?"}, {"point dinterrogation", "?"}, {"point d'exclamation", "!"},
    {"point dexclamation", "!"},    {"guillemet ouvrant", "\u00AB"}, {"guillemet fermant", "\u00BB"},
    {"parenthèse ouvrante", "("},   {"parenthèse fermante", ")"},    {"crochet ouvrant", "["},
    {"crochet fermant", "]"},       {"accolade ouvrante", "{"},      {"accolade fermante", "}"},
    {"deux points", ":"},           {"point virgule", ";"},          {"trait d'union", "-"},
    {"barre oblique", "/"},         {"point", "."},                  {"virgule", ","},
    {"tiret", "-"},                 {"arobase", "@"},                {"dièse", "#"},
    {"pourcent", "%"},              {"plus", "+"},                   {"égal", "="},
    {"astérisque", "*"},            {"slash", "/"},
}};

// The mark of a text that is exactly one punctuation name, or nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::punctuation
