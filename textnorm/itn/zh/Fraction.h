#pragma once
// The Mandarin fraction pass: 三分之一 is written 1/3, and with a whole part before "又",
// 二又三分之一 is written 2又1/3. Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::zh::fraction {

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::fraction
