#pragma once
// The exponential of every value of a buffer, four at a time where the processor allows: the
// clustering's responsibilities take millions of them per call.

#include <span>

namespace vocalith {

// Replaces each value by its exponential, within one unit in the last place of std::exp.
// Arguments below -708 give 0 where std::exp would give at most 3.3e-308 (a subnormal).
void expInPlace(std::span<double> values);

// A softmax's exponentials and their total in one visit: replaces each value v by
// exp(v - largest), as expInPlace does, and returns the sum of the results. `largest` is the
// largest value; differences below -40 give 0 (exp(-40) < 4.3e-18, under the last place of a sum
// that holds exp(0) = 1).
double softmaxExpInPlace(std::span<double> values, double largest);

}  // namespace vocalith
