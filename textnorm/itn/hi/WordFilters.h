#pragma once
// Filters over the words of a spoken Hindi number.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lexwright::itn::hi {

// The values of the words that are Hindi number words below ten, in order; other words are
// skipped. Reads the digits after the decimal word "दशमलव".
std::vector<std::int64_t> single_digit_values(std::span<const std::string_view> words);

}  // namespace lexwright::itn::hi
