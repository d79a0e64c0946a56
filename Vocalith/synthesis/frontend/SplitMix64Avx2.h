#pragma once
// The four-wide Box-Muller step of splitMix64Normals, for processors with AVX2 and FMA.

#include <cstddef>

namespace vocalith::detail {

// `count` (a multiple of four) values into `out` from 2 x count uniforms laid out in draw order
// (u1, u2 of the first value, then of the second, ...); each u1 raised to at least `floor`.
void boxMullerAvx2(const double* uniforms, float* out, std::size_t count, double floor) noexcept;

}  // namespace vocalith::detail
