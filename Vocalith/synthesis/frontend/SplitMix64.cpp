/*
 * Fills a float buffer with normal noise, using the widest vector path the processor offers. The
 * groups of four go to normalsAvx2, a two-wide loop takes the next pair, and scalar code the last
 * odd value. All three advance the same state in the same draw order, so the output position alone
 * decides which draws a value uses.
 */
#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "Vocalith/synthesis/frontend/SplitMix64Avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// glibc's vector math (libmvec), two doubles per call (SSE2); the four-wide form is in
// SplitMix64Avx2.cpp.
extern "C" __m128d _ZGVbN2v_log(__m128d);
extern "C" __m128d _ZGVbN2v_cos(__m128d);

namespace vocalith {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

double unitDraw(std::uint64_t& state) noexcept { return static_cast<double>(splitMix64Next(state) >> 11) * 0x1p-53; }

}  // namespace

void splitMix64Normals(std::uint64_t& state, float* out, std::size_t count, double floor) noexcept {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    std::size_t j = 0;
    if (wide) {
        // Rounds down to a multiple of four: a count of 11 gives 8 here, then one pair, then one
        // scalar value.
        j = count & ~std::size_t{3};
        detail::normalsAvx2(state, out, j, floor);
    }
    const __m128d lowest = _mm_set1_pd(floor);
    for (; j + 1 < count; j += 2) {
        // The a draws belong to out[j] and the b draws to out[j + 1]; _mm_set_pd takes the high
        // lane first.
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
