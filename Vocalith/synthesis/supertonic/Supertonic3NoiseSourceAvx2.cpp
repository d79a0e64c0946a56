// This file alone is built with -mavx2 -mfma, so that 256-bit vectors reach glibc's vector
// functions in registers (see SplitMix64Avx2.cpp). Callers check for AVX2 and FMA first.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be built with -mavx2 -mfma"
#endif

#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSourceAvx2.h"

#include <immintrin.h>

// glibc's vector math (libmvec), eight floats per call.
extern "C" __m256 _ZGVdN8v_logf(__m256);
extern "C" __m256 _ZGVdN8v_cosf(__m256);

namespace vocalith::Supertonic3NoiseSource::detail {

namespace {

__m256 eight(__m256 u1, __m256 u2) noexcept {
    const __m256 logs = _ZGVdN8v_logf(_mm256_max_ps(u1, _mm256_set1_ps(0.0001f)));
    const __m256 cosines = _ZGVdN8v_cosf(_mm256_mul_ps(_mm256_set1_ps(6.283185f), u2));
    return _mm256_mul_ps(_mm256_sqrt_ps(_mm256_mul_ps(_mm256_set1_ps(-2.0f), logs)), cosines);
}

}  // namespace

void gaussiansAvx2(const float* u1, const float* u2, float* out, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, eight(_mm256_loadu_ps(u1 + i), _mm256_loadu_ps(u2 + i)));
    if (i == count) return;
    // The rest in one more vector, its unused lanes on harmless values.
    alignas(32) float a[8] = {1, 1, 1, 1, 1, 1, 1, 1}, b[8] = {}, values[8];
    for (std::size_t k = 0; i + k < count; ++k) {
        a[k] = u1[i + k];
        b[k] = u2[i + k];
    }
    _mm256_store_ps(values, eight(_mm256_load_ps(a), _mm256_load_ps(b)));
    for (std::size_t k = 0; i + k < count; ++k) out[i + k] = values[k];
}

}  // namespace vocalith::Supertonic3NoiseSource::detail
