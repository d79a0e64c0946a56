#pragma once
// The exponential of every value of a buffer, four at a time where the processor allows: the
// clustering's responsibilities take millions of them per call.

#include <span>

namespace vocalith {

// Replaces each value by its exponential, within one unit in the last place of std::exp.
// Arguments below -708 give 0 where std::exp would give at most 3.3e-308 (a subnormal).
void expInPlace(std::span<double> values);

}  // namespace vocalith
