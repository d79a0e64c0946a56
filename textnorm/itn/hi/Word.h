#pragma once
// The Hindi word rule: the text as it is.

#include <string>
#include <string_view>

namespace lexwright::itn::hi::word {

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::word
