#pragma once
// The eight-wide Gaussians of the Supertonic-3 noise, for processors with AVX2 and FMA.

#include <cstddef>

namespace vocalith::Supertonic3NoiseSource::detail {

// out[i] = sqrt(-2 ln(max(u1[i], 0.0001))) cos(6.283185 u2[i]) for i < count, through glibc's
// vector logf and cosf; a value's result does not depend on its neighbours or on count.
void gaussiansAvx2(const float* u1, const float* u2, float* out, std::size_t count) noexcept;

}  // namespace vocalith::Supertonic3NoiseSource::detail
