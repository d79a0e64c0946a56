#pragma once
// The Japanese fraction pass: 三分の一 is written 1/3, a mixed number 二と三分の一 is written
// 2 1/3, and "マイナス" before them gives "-". Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::ja::fraction {

std::string process(std::string_view text);

}  // namespace lexwright::itn::ja::fraction
