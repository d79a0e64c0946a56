#pragma once
// The Hindi ordinal pass: "पाँचवीं" inside a Devanagari text becomes "५वीं", and number words just
// before the ordinal join it ("एक सौ पाँचवीं" gives "१०५वीं"); every other word is kept, and the
// words come back joined by single blanks.

#include <array>
#include <string>
#include <string_view>

namespace lexwright::itn::hi::ordinal {

// Ordinal endings, each 9 bytes, in the order tried.
inline constexpr std::array<std::string_view, 3> SUFFIXES{"वीं", "वां", "वें"};

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::ordinal
