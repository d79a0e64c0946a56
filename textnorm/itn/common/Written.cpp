/*
 * Pads 0 to 9 to two digits; other values, negatives included, stay unpadded.
 */
#include "textnorm/itn/common/Written.h"

namespace lexwright::itn {

std::string at_least_two_digits(int128 value) {
    std::string digits = to_decimal(value);
    if (value >= 0 && value < 10) digits.insert(digits.begin(), '0');
    return digits;
}

}  // namespace lexwright::itn
