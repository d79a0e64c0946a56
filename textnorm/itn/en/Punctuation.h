#pragma once
// English spoken punctuation names: "question mark" gives "?".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::punctuation {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 38> PUNCTUATION{{
    {"exclamation point", "!"},
    {"exclamation mark", "!"},
    {"question mark", "?"},
    {"open parenthesis", "("},
    {"close parenthesis", ")"},
    {"left parenthesis", "("},
    {"right parenthesis", ")"},
    {"open bracket", "["},
    {"close bracket", "]"},
    {"left bracket", "["},
    {"right bracket", "]"},
    {"open brace", "{"},
    {"close brace", "}"},
    {"left brace", "{"},
    {"right brace", "}"},
    {"double quote", "\""},
    {"single quote", "'"},
    {"forward slash", "/"},
    {"back slash", "\\"},
    {"period", "."},
    {"dot", "."},
    {"comma", ","},
    {"colon", ":"},
    {"semicolon", ";"},
    {"hyphen", "-"},
    {"dash", "-"},
    {"ellipsis", "..."},
    {"ampersand", "&"},
    {"asterisk", "*"},
    {"at sign", "@"},
    {"hash", "#"},
    {"percent", "%"},
    {"plus", "+"},
    {"equals", "="},
    {"tilde", "~"},
    {"underscore", "_"},
    {"pipe", "|"},
    {"slash", "/"},
}};

// The mark of a text that is exactly one spoken name, in any case and with outer white space.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::punctuation
