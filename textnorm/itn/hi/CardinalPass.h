#pragma once
// The Hindi cardinal pass: runs of number words inside a text become numbers in Devanagari digits
// ("दो सौ पचास रुपये" gives "२५० रुपये"); every other word is kept, and the words come back joined
// by single blanks.

#include <string>
#include <string_view>

namespace lexwright::itn::hi::cardinal {

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::cardinal
