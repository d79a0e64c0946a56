#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::ordinal {

// "3." "dritte", "21." "einundzwanzigste": ASCII digits and one final ".", 1 to 4294967295.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::ordinal
