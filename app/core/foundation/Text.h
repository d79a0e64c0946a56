#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// The first `count` user-perceived characters of UTF-8 text (invalid bytes become U+FFFD).
std::string prefixCharacters(std::string_view text, std::size_t count);

// Without white space and line breaks (Unicode's, not only ASCII's) at either end.
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace ostrel
