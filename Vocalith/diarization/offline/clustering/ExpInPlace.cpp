#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vocalith {
namespace {

// Arguments below this give 0 in expInPlace: std::exp would give at most 3.3e-308 (a subnormal).
constexpr double kLowestArgument = -708.0;
// Differences below this give 0 in a softmax's exponentials: exp(-40) < 4.3e-18, under the last
// place of a sum that holds exp(0) = 1.
constexpr double kNegligibleDifference = -40.0;

#if defined(__x86_64__)
// exp(x) = 2^n exp(r) with n = round(x / ln 2) and |r| <= ln 2 / 2; exp(r) by its Taylor series
// to r^13, whose remainder stays below 1e-17. 2^n is added into the exponent bits, valid while
// the result is a normal double (x in [-708, 709]).
__attribute__((target("avx2,fma"))) inline __m256d exp4(__m256d x) {
    const __m256d shifter = _mm256_set1_pd(0x1.8p52);  // rounds to an integer kept in the low bits
    const __m256d shifted = _mm256_fmadd_pd(x, _mm256_set1_pd(0x1.71547652b82fep0), shifter);
    const __m256d n = _mm256_sub_pd(shifted, shifter);
    __m256d r = _mm256_fnmadd_pd(n, _mm256_set1_pd(0x1.62e42fefa39efp-1), x);  // ln 2, high part
    r = _mm256_fnmadd_pd(n, _mm256_set1_pd(0x1.abc9e3b39803fp-56), r);         // and the rest
    static constexpr double kCoefficients[] = {
        1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
        1.0 / 40320.0,      1.0 / 5040.0,      1.0 / 720.0,      1.0 / 120.0,     1.0 / 24.0,
        1.0 / 6.0,          0.5,               1.0,              1.0};
    __m256d p = _mm256_set1_pd(kCoefficients[0]);
    for (std::size_t i = 1; i < std::size(kCoefficients); ++i) p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kCoefficients[i]));
    const __m256i scale = _mm256_slli_epi64(_mm256_castpd_si256(shifted), 52);
    return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(p), scale));
}

// Four values at `at`, less `shift`: below `lowest` become 0 (four such values cost only the
// test); above 709 and NaN go through std::exp. Returns the four results.
__attribute__((target("avx2,fma"))) inline __m256d exp4At(double* at, __m256d shift, __m256d lowest) {
    const __m256d x = _mm256_sub_pd(_mm256_loadu_pd(at), shift);
    const __m256d kept = _mm256_cmp_pd(x, lowest, _CMP_NLT_UQ);
    if (_mm256_movemask_pd(kept) == 0) {
        _mm256_storeu_pd(at, _mm256_setzero_pd());
        return _mm256_setzero_pd();
    }
    __m256d result = _mm256_and_pd(kept, exp4(x));
    if (const int unusual = _mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_set1_pd(709.0), _CMP_NLE_UQ))) {
        alignas(32) double original[4], values[4];
        _mm256_store_pd(original, x);
        _mm256_store_pd(values, result);
        for (int lane = 0; lane < 4; ++lane)
            if (unusual >> lane & 1) values[lane] = std::exp(original[lane]);
        result = _mm256_load_pd(values);
    }
    _mm256_storeu_pd(at, result);
    return result;
}

__attribute__((target("avx2,fma"))) double expAvx2(double* values, std::size_t count, double shift, double lowest) {
    const __m256d shift4 = _mm256_set1_pd(shift), lowest4 = _mm256_set1_pd(lowest);
    __m256d sum4 = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) sum4 = _mm256_add_pd(sum4, exp4At(values + i, shift4, lowest4));
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, sum4);
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    if (i < count) {
        double tail[4] = {0, 0, 0, 0};
        std::memcpy(tail, values + i, (count - i) * sizeof(double));
        exp4At(tail, shift4, lowest4);
        std::memcpy(values + i, tail, (count - i) * sizeof(double));
        for (std::size_t k = 0; k < count - i; ++k) sum += tail[k];
    }
    return sum;
}
#endif

double expOf(std::span<double> values, double shift, double lowest) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2) return expAvx2(values.data(), values.size(), shift, lowest);
#endif
    double sum = 0;
    for (double& v : values) {
        const double x = v - shift;
        sum += v = x < lowest ? 0.0 : std::exp(x);
    }
    return sum;
}

}  // namespace

void expInPlace(std::span<double> values) { expOf(values, 0.0, kLowestArgument); }

double softmaxExpInPlace(std::span<double> values, double largest) {
    return expOf(values, largest, kNegligibleDifference);
}

}  // namespace vocalith
