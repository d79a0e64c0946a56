#pragma once
// Numbers inside written forms.

#include <string>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn {

// Decimal digits with a leading 0 below 10: clock fields and hundredths (5 gives "05").
std::string at_least_two_digits(int128 value);

}  // namespace lexwright::itn
