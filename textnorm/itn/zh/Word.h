#pragma once
// The Mandarin word rule: the text as it is.

#include <string>
#include <string_view>

namespace lexwright::itn::zh::word {

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::word
