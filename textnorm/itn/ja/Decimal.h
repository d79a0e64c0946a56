#pragma once
// The Japanese decimal pass: decimals spoken with the point "点" are written in plain digits,
// 三点一四 as 3.14 and マイナス零点五 as -0.5. Everything else is copied as it stands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::ja::decimal {

// The decimal at the very start of the text: its written form and the number of bytes it takes.
std::optional<std::pair<std::string, std::size_t>> parse_ja_decimal_at(std::string_view text);

std::string process(std::string_view text);

}  // namespace lexwright::itn::ja::decimal
