#pragma once
// The English number core narrowed to the signed 64-bit values that the rules print: a value that
// does not fit gives nothing rather than its low bits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::en {

std::optional<std::int64_t> words_to_int64(std::string_view text);

// The value of words_to_int64 in decimal digits.
std::optional<std::string> words_to_digits(std::string_view text);

}  // namespace lexwright::itn::en
