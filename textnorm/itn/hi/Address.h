#pragma once
// The Hindi address pass: house and plot numbers spoken as digit groups with slashes and hyphens
// become one number ("१५ बटा ३," gives "१५/३,"); every other word is kept, and the words come back
// joined by single blanks.

#include <string>
#include <string_view>

namespace lexwright::itn::hi::address {

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::address
