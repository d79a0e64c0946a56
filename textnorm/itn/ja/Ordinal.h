#pragma once
// The Japanese ordinal pass: the numbers before "番目" and after "第" are written in plain digits
// (三番目 gives 3番目, 第二十一回 gives 第21回). Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::ja::ordinal {

std::string process(std::string_view text);

}  // namespace lexwright::itn::ja::ordinal
