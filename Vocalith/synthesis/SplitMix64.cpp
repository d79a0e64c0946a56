/*
 * Fills a buffer with standard normal values by the Box-Muller method, using the cosine half only,
 * so each value costs two uniform draws. Values are made in fours where the processor allows, then
 * in pairs, then singly for an odd one left over. All three routes take their draws in the same
 * order, so the state ends at the same point on any processor.
 */
#include "Vocalith/synthesis/SplitMix64.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// glibc's vector math (libmvec): two doubles per call (SSE2), four (AVX2).
extern "C" __m128d _ZGVbN2v_log(__m128d);
extern "C" __m128d _ZGVbN2v_cos(__m128d);
extern "C" __attribute__((target("avx2"))) __m256d _ZGVdN4v_log(__m256d);
extern "C" __attribute__((target("avx2"))) __m256d _ZGVdN4v_cos(__m256d);

namespace vocalith {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// The top 53 bits scaled by 2^-53 give a value in [0, 1): 1 never occurs, but 0 can.
double unitDraw(std::uint64_t& state) noexcept { return static_cast<double>(splitMix64Next(state) >> 11) * 0x1p-53; }

// The leading values in fours on processors with AVX2; returns how many it wrote.
__attribute__((target("avx2,fma"))) std::size_t fourAtATime(std::uint64_t& state, float* out, std::size_t count,
                                                             double floor) noexcept {
    // Raising the first uniform to the floor keeps log(0), and so an infinite result, out as long
    // as the floor is positive.
    const __m256d lowest = _mm256_set1_pd(floor);
    std::size_t j = 0;
    // Comparing j + 3 avoids the unsigned wrap that count - 3 would have for short buffers. A
    // count of 6 writes four values and leaves two to the caller.
    for (; j + 3 < count; j += 4) {
        double u[8];
        for (double& d : u) d = unitDraw(state);
        // _mm256_set_pd takes the highest lane first, so lane 0 pairs u[0] with u[1], as the
        // scalar route would.
        const __m256d logs = _ZGVdN4v_log(_mm256_max_pd(_mm256_set_pd(u[6], u[4], u[2], u[0]), lowest));
        const __m256d cosines =
            _ZGVdN4v_cos(_mm256_mul_pd(_mm256_set1_pd(twoPi), _mm256_set_pd(u[7], u[5], u[3], u[1])));
        const __m256d v = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_mul_pd(_mm256_set1_pd(-2), logs)), cosines);
        _mm_storeu_ps(out + j, _mm256_cvtpd_ps(v));
    }
    return j;
}

}  // namespace

void splitMix64Normals(std::uint64_t& state, float* out, std::size_t count, double floor) noexcept {
    // Both features are tested because the wide function is compiled for both; calling it without
    // them could fault on an illegal instruction.
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    std::size_t j = wide ? fourAtATime(state, out, count, floor) : 0;
    const __m128d lowest = _mm_set1_pd(floor);
    for (; j + 1 < count; j += 2) {
        // Separate declarations fix the order of the draws, which function arguments would leave
        // unspecified.
        const double a1 = unitDraw(state), a2 = unitDraw(state);
        const double b1 = unitDraw(state), b2 = unitDraw(state);
        const __m128d logs = _ZGVbN2v_log(_mm_max_pd(_mm_set_pd(b1, a1), lowest));
        const __m128d cosines = _ZGVbN2v_cos(_mm_mul_pd(_mm_set1_pd(twoPi), _mm_set_pd(b2, a2)));
        const __m128d v = _mm_mul_pd(_mm_sqrt_pd(_mm_mul_pd(_mm_set1_pd(-2), logs)), cosines);
        out[j] = static_cast<float>(_mm_cvtsd_f64(v));
        out[j + 1] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v)));
    }
    if (j < count) {
        const double u1 = std::max(unitDraw(state), floor), u2 = unitDraw(state);
        out[j] = static_cast<float>(std::sqrt(-2 * std::log(u1)) * std::cos(twoPi * u2));
    }
}

}  // namespace vocalith
