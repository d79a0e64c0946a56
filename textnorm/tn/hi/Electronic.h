#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::electronic {

// "raj.kumar@xyz", "www.abc", "https://a/b-c": letters as themselves, digits as Hindi digit words,
// punctuation by its English name; an address holds no white space.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::electronic
