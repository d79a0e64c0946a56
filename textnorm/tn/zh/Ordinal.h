#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::ordinal {

// "第3" and "第 12" (the ordinal prefix U+7B2C, then digits) or "21st", "100th" (digits and an
// English suffix that need not suit the number): "di" and the cardinal words.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::ordinal
