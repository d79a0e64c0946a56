#pragma once
// The Hindi decimal pass: "तीन दशमलव एक चार" inside a Devanagari text becomes "३.१४"; every other
// word is kept, and the words come back joined by single blanks.

#include <string>
#include <string_view>

namespace lexwright::itn::hi::decimal {

inline constexpr std::string_view kPoint = "दशमलव";

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::decimal
