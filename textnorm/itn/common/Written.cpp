#include "textnorm/itn/common/Written.h"

namespace lexwright::itn {

std::string at_least_two_digits(int128 value) {
    if (value >= 0 && value < 10) return "0" + to_decimal(value);
    return to_decimal(value);
}

}  // namespace lexwright::itn
