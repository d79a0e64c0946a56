#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::fr::ordinal {

// "1er", "1re", "2nd", "3e", "4eme", "21e": digits and an ordinal ending without accents.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::ordinal
