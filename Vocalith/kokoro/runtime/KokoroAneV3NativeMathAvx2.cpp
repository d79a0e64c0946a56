// The wide forms of the native source's element-wise functions. This file alone is built with
// -mavx2 -mfma (and -ffp-contract=off): a compiler passes a 256-bit vector to an outside function
// in a register only when the whole translation unit targets AVX; with AVX enabled per function
// alone, clang passes it in memory while glibc's vector functions read ymm0 and ymm1, and they
// compute on whatever those registers hold. Callers check `wideMathAvailable()` first. Nothing
// here instantiates a library template, so no AVX2 copy of a shared inline function can end up
// in the rest of the program.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be built with -mavx2 -mfma"
#endif

#include <immintrin.h>
#include <math.h>

#include "Vocalith/kokoro/runtime/KokoroAneV3NativeMath.h"
#include "Vocalith/kokoro/runtime/KokoroAneV3NativeMathConstants.h"

// glibc's vector tanhf and atan2f (libmvec), within two units in the last place of the scalar
// ones.
extern "C" __m256 _ZGVdN8v_tanhf(__m256);
extern "C" __m256 _ZGVdN8vv_atan2f(__m256, __m256);

namespace vocalith::kokoro_native_math {

namespace {

using namespace constants;

// Four sines in double, as `sine` computes them; the lanes at or beyond the phase limit are
// left for the caller.
__m128 sineFour(__m128 phase) {
    const __m256d x = _mm256_cvtps_pd(phase);
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(twoOverPi)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(halfPi1), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(halfPi2), r);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(halfPi3), r);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d s = _mm256_set1_pd(sineTerms[7]), c = _mm256_set1_pd(cosineTerms[7]);
    for (int i = 6; i >= 0; --i) {
        s = _mm256_fmadd_pd(s, r2, _mm256_set1_pd(sineTerms[i]));
        c = _mm256_fmadd_pd(c, r2, _mm256_set1_pd(cosineTerms[i]));
    }
    s = _mm256_fmadd_pd(_mm256_mul_pd(s, r2), r, r);
    c = _mm256_fmadd_pd(c, r2, _mm256_set1_pd(1.0));
    // The quadrant from k's low bits; k is exact below the limit, and the lanes above it (zeroed
    // here so that the conversion sees no huge value) are replaced by the caller.
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d inRange = _mm256_cmp_pd(magnitude, _mm256_set1_pd(phaseLimit), _CMP_LT_OQ);
    const __m256i q = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(_mm256_and_pd(k, inRange)));
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d negative = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    return _mm256_cvtpd_ps(_mm256_xor_pd(_mm256_blendv_pd(s, c, odd), negative));
}

__m256 sineEight(__m256 phase) {
    const __m256 result = _mm256_set_m128(sineFour(_mm256_extractf128_ps(phase, 1)),
                                          sineFour(_mm256_castps256_ps128(phase)));
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), phase);
    const __m256 inRange = _mm256_cmp_ps(magnitude, _mm256_set1_ps(static_cast<float>(phaseLimit)), _CMP_LT_OQ);
    if (_mm256_movemask_ps(inRange) == 0xFF) return result;
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, phase);
    _mm256_store_ps(out, result);
    for (int i = 0; i < 8; ++i)
        if (!(__builtin_fabsf(in[i]) < static_cast<float>(phaseLimit))) out[i] = sinf(in[i]);
    return _mm256_load_ps(out);
}

// The lanes 0 ... count - 1 of a group, the rest zero.
__m256 loadPart(const float* values, std::size_t count) {
    alignas(32) float group[8] = {};
    for (std::size_t i = 0; i < count; ++i) group[i] = values[i];
    return _mm256_load_ps(group);
}

void storePart(float* values, __m256 group, std::size_t count) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, group);
    for (std::size_t i = 0; i < count; ++i) values[i] = lanes[i];
}

}  // namespace

// The last few values go through a padded group, so that equal inputs give equal outputs
// wherever they sit.
void sinesWide(float* values, std::size_t count) {
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) _mm256_storeu_ps(values + j, sineEight(_mm256_loadu_ps(values + j)));
    if (j < count) storePart(values + j, sineEight(loadPart(values + j, count - j)), count - j);
}

void tanhsWide(float* values, std::size_t count) {
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) _mm256_storeu_ps(values + j, _ZGVdN8v_tanhf(_mm256_loadu_ps(values + j)));
    if (j < count) storePart(values + j, _ZGVdN8v_tanhf(loadPart(values + j, count - j)), count - j);
}

void anglesWide(const float* y, const float* x, float* out, std::size_t count) {
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps(out + j, _ZGVdN8vv_atan2f(_mm256_loadu_ps(y + j), _mm256_loadu_ps(x + j)));
    if (j < count) {
        const std::size_t rest = count - j;
        storePart(out + j, _ZGVdN8vv_atan2f(loadPart(y + j, rest), loadPart(x + j, rest)), rest);
    }
}

}  // namespace vocalith::kokoro_native_math
