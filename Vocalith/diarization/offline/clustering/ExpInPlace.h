#pragma once
// The exponential of every value of a buffer, and softmaxes of rows, four values at a time where
// the processor allows: the clustering's responsibilities take millions of them per call.

#include <span>

namespace vocalith {

// Replaces each value by its exponential, within one unit in the last place of std::exp.
// Arguments below -708 give 0 where std::exp would give at most 3.3e-308 (a subnormal).
void expInPlace(std::span<double> values);

struct SoftmaxSums {
    double largest;  // of values + offsets
    double sum;      // of the exponentials, before they were divided by it
};

// The softmax of each row of values + offsets into the same row of `out`: `values` and `out` hold
// as many rows as `sums`, each as long as `offsets`, one after the other. Each v + o less the
// largest of its row goes through the exponential as expInPlace takes it, except that
// differences below -40 give 0 (exp(-40) < 4.3e-18, under the last place of a sum that holds
// exp(0) = 1); a row's results are multiplied by the reciprocal of their sum, or, when the sum is
// not finite and positive, the row becomes uniform. Then, when `totals` is as long as `offsets`,
// the rows are added into it in order. `sums` gets each row's largest and sum; empty rows give a
// largest of -inf and a sum of 0. Throws std::length_error when `values` or `out` is too short.
void softmaxRows(std::span<const double> values, std::span<const double> offsets, std::span<double> out,
                 std::span<double> totals, std::span<SoftmaxSums> sums);

}  // namespace vocalith
