#pragma once
// The default decimal text of a number as messages show it: the shortest digits that read back
// to the same value, "1.0" for whole numbers, exponent form ("1e-05", "1e+16") for very small
// or very large magnitudes, and "nan", "inf", "-inf".

#include <string>

namespace vocalith {

std::string decimalText(double value);
std::string decimalText(float value);

// `value` with exactly `decimals` digits after the point (at least 0), correctly rounded, in the
// C locale's form ("3.142", "-0.50", "1235"); "nan", "inf" and "-inf" as above.
std::string fixedDecimalText(double value, int decimals);

}  // namespace vocalith
