#pragma once
// The Mandarin date pass: years, months and days before their marks "年", "月" and "日" are
// written in digits (二〇二四年三月十五日 gives 2024年3月15日), and the era word 纪元 becomes 公元.
// Everything else is copied as it stands.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace lexwright::itn::zh::date {

// The text with the numeral run right before each `marker` written as its value in digits, when it
// has one from `lowest` to `highest`; any other run stays as it stands.
std::string convert_number_before_marker(std::string_view text, std::u32string_view marker, std::int64_t lowest = 0,
                                         std::int64_t highest = std::numeric_limits<std::int64_t>::max());

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::date
