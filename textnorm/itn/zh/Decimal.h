#pragma once
// The Mandarin decimal pass: decimals spoken with the point "点" (or "點") are written in digits,
// the integer part grouped with ",", 三点一四 as 3.14 and 负三点五 as -3.5. Everything else is
// copied as it stands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::zh::decimal {

// The decimal at the very start of the text: its written form and the number of bytes it takes.
std::optional<std::pair<std::string, std::size_t>> parse_zh_decimal_at(std::string_view text);

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::decimal
