#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::electronic {

// The pieces between every "." (empty ones kept), spelled and joined by " dian ".
std::string spell_dotted(std::string_view text);

// "ab.c@de.f", "https://www.ab.c/d_e", "www.ab-1.c": ASCII only and without blanks, since a
// Chinese sentence writes its words around an address without a blank.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::electronic
