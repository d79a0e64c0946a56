#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::electronic {

// The readings of the characters of one piece of an address, joined by single blanks: letters in
// lower case, digits as digit words, "-", "/", ":", "_" and "~" by name; other characters dropped.
std::string spell_chars_de(std::string_view piece);

// The pieces between every "." (empty ones kept) joined by " punkt ".
std::string spell_dotted(std::string_view text);

// "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c": an address without white space in it.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::electronic
