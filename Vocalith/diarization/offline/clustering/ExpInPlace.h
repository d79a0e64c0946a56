#pragma once
// The exponential of every value of a buffer, four at a time where the processor allows: the
// clustering's responsibilities take millions of them per call.

#include <span>

namespace vocalith {

// Replaces each value by its exponential, within one unit in the last place of std::exp.
// Arguments below -708 give 0 where std::exp would give at most 3.3e-308 (a subnormal).
void expInPlace(std::span<double> values);

struct SoftmaxSums {
    double largest;  // of values + offsets
    double sum;      // of the exponentials, before they were divided by it
};

// The softmax of values + offsets into `out` (all of one length): each v + o less the largest
// of them goes through the exponential as expInPlace takes it, except that differences below -40
// give 0 (exp(-40) < 4.3e-18, under the last place of a sum that holds exp(0) = 1); the results
// are multiplied by the reciprocal of their sum, or, when the sum is not finite and positive, the
// row becomes uniform. Then, when `totals` has the row's length, the results are added into it.
// An empty row gives a largest of -inf and a sum of 0.
SoftmaxSums softmaxInto(std::span<const double> values, std::span<const double> offsets, std::span<double> out,
                        std::span<double> totals = {});

}  // namespace vocalith
