// This file alone is built with -mavx2 -mfma. A compiler passes a 256-bit vector to an outside
// function in a register only when the whole translation unit targets AVX: with AVX enabled for a
// function alone, clang passes it in memory while glibc's vector functions read ymm0, and they
// compute on whatever that register holds. Callers check for AVX2 and FMA first. Nothing here
// uses a shared inline function, so no AVX2 copy of one can end up in the rest of the program.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be built with -mavx2 -mfma"
#endif

#include "Vocalith/synthesis/frontend/SplitMix64Avx2.h"

#include <immintrin.h>

#include <numbers>

// glibc's vector math (libmvec), four doubles per call.
extern "C" __m256d _ZGVdN4v_log(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);

namespace vocalith::detail {

void boxMullerAvx2(const double* uniforms, float* out, std::size_t count, double floor) noexcept {
    const __m256d lowest = _mm256_set1_pd(floor);
    const __m256d twoPi = _mm256_set1_pd(2 * std::numbers::pi);
    const __m256d minusTwo = _mm256_set1_pd(-2);
    for (std::size_t j = 0; j + 3 < count; j += 4) {
        const double* u = uniforms + 2 * j;
        const __m256d logs = _ZGVdN4v_log(_mm256_max_pd(_mm256_set_pd(u[6], u[4], u[2], u[0]), lowest));
        const __m256d cosines = _ZGVdN4v_cos(_mm256_mul_pd(twoPi, _mm256_set_pd(u[7], u[5], u[3], u[1])));
        const __m256d v = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_mul_pd(minusTwo, logs)), cosines);
        _mm_storeu_ps(out + j, _mm256_cvtpd_ps(v));
    }
}

}  // namespace vocalith::detail
