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

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMath.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMathConstants.h"

// glibc's vector tanhf and atan2f (libmvec), within two units in the last place of the scalar
// ones.
extern "C" __m256 _ZGVdN8v_tanhf(__m256);
extern "C" __m256 _ZGVdN8vv_atan2f(__m256, __m256);

namespace vocalith::kokoro_native_math {

namespace {

using namespace constants;

// Four phases reduced in double, as `sine` reduces them, rounded to float; `quadrant` gets their
// multiples of pi / 2 (exact below the phase limit). The lanes at or beyond the limit are
// replaced by the caller.
inline __attribute__((always_inline)) __m128 reduceFour(__m128 phase, __m128i& quadrant) {
    const __m256d x = _mm256_cvtps_pd(phase);
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(twoOverPi)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(halfPi1), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(halfPi2), r);
    quadrant = _mm256_cvtpd_epi32(k);  // the integer indefinite for a lane beyond the limit
    return _mm256_cvtpd_ps(r);
}

inline __attribute__((always_inline)) __m256 sineEight(__m256 phase) {
    __m128i lowQuadrant, highQuadrant;
    const __m128 low = reduceFour(_mm256_castps256_ps128(phase), lowQuadrant);
    const __m128 high = reduceFour(_mm256_extractf128_ps(phase, 1), highQuadrant);
    const __m256 r = _mm256_set_m128(high, low);
    const __m256i quadrant = _mm256_set_m128i(highQuadrant, lowQuadrant);
    const __m256 r2 = _mm256_mul_ps(r, r);
    __m256 s = _mm256_set1_ps(sineTerms[3]), c = _mm256_set1_ps(cosineTerms[4]);
    for (int i = 2; i >= 0; --i) s = _mm256_fmadd_ps(s, r2, _mm256_set1_ps(sineTerms[i]));
    for (int i = 3; i >= 0; --i) c = _mm256_fmadd_ps(c, r2, _mm256_set1_ps(cosineTerms[i]));
    s = _mm256_fmadd_ps(_mm256_mul_ps(s, r2), r, r);
    c = _mm256_fmadd_ps(c, r2, _mm256_set1_ps(1.0f));
    const __m256 odd = _mm256_castsi256_ps(_mm256_slli_epi32(quadrant, 31));
    const __m256 negative = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srli_epi32(quadrant, 1), 31));
    const __m256 result = _mm256_xor_ps(_mm256_blendv_ps(s, c, odd), negative);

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

__m256i loadMasks(const std::int32_t* masks, std::size_t count) {
    alignas(32) std::int32_t group[8] = {};
    for (std::size_t i = 0; i < count; ++i) group[i] = masks[i];
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(group));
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

void addHarmonicWide(const HarmonicFrame& frame, float* out, std::size_t count) {
    const __m256 one = _mm256_set1_ps(1.0f), tenth = _mm256_set1_ps(0.1f);
    const __m256 lower0 = _mm256_set1_ps(frame.lowerPhase[0]), lower1 = _mm256_set1_ps(frame.lowerPhase[1]);
    const __m256 upper0 = _mm256_set1_ps(frame.upperPhase[0]), upper1 = _mm256_set1_ps(frame.upperPhase[1]);
    const __m256 weight = _mm256_set1_ps(frame.weight), noise = _mm256_set1_ps(frame.noise),
                 voiced = _mm256_set1_ps(frame.voiced);
    const auto group = [&](__m256 accumulated, __m256 fraction, __m256i lowerNext, __m256i upperNext) {
        const __m256 lower = _mm256_blendv_ps(lower0, lower1, _mm256_castsi256_ps(lowerNext));
        const __m256 upper = _mm256_blendv_ps(upper0, upper1, _mm256_castsi256_ps(upperNext));
        const __m256 phase =
            _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, fraction), lower), _mm256_mul_ps(fraction, upper));
        const __m256 sine = sineEight(phase);
        return _mm256_add_ps(accumulated,
                             _mm256_mul_ps(weight, _mm256_add_ps(noise, _mm256_mul_ps(voiced, _mm256_mul_ps(sine, tenth)))));
    };
    const auto masks = [](const std::int32_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps(out + j, group(_mm256_loadu_ps(out + j), _mm256_loadu_ps(frame.fraction + j),
                                        masks(frame.lowerNext + j), masks(frame.upperNext + j)));
    if (j < count) {
        const std::size_t rest = count - j;
        storePart(out + j,
                  group(loadPart(out + j, rest), loadPart(frame.fraction + j, rest), loadMasks(frame.lowerNext + j, rest),
                        loadMasks(frame.upperNext + j, rest)),
                  rest);
    }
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
