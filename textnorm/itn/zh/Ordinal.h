#pragma once
// The Mandarin ordinal pass: the number after "第" is written in digits (第一百零一 gives 第101).
// Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::zh::ordinal {

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::ordinal
