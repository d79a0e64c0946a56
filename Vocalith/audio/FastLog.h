#pragma once
// Natural logarithms of many values at once, for the log-mel front ends.

#include <cstddef>

namespace vocalith {

// Replaces each value by its natural logarithm, within an ulp of std::log. Positive normal
// values take a loop that vectorises (the library's logf is called one value at a time); zero,
// subnormals, negatives, infinities and NaN give what std::log gives.
void naturalLogInPlace(float* values, std::size_t count);

}  // namespace vocalith
