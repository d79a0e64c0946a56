#pragma once
// A lenient UTF-8 reader: a malformed or truncated sequence reads as U+FFFD and one byte, so a
// walk over any bytes always moves forward and never reads past the end.

#include <cstddef>
#include <string_view>

namespace lexwright {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at `pos` and moves `pos` past it. `pos` must be below text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The number of characters of the text.
std::size_t code_point_count(std::string_view text);

}  // namespace lexwright
