#pragma once
// English letter-number words and numbers before a mark: "b twelve" gives "b12", "twenty one!"
// gives "21 !".

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::en::word {

// Reads the text as it is passed, neither trimmed nor lower-cased.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::word
