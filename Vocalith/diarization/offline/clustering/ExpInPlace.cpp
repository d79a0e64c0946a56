#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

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

// The exponentials of four arguments: below `lowest` become 0 (four such values cost only the
// test); above 709 and NaN go through std::exp.
__attribute__((target("avx2,fma"))) inline __m256d exp4Above(__m256d x, __m256d lowest) {
    const __m256d kept = _mm256_cmp_pd(x, lowest, _CMP_NLT_UQ);
    if (_mm256_movemask_pd(kept) == 0) return _mm256_setzero_pd();
    __m256d result = _mm256_and_pd(kept, exp4(x));
    if (const int unusual = _mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_set1_pd(709.0), _CMP_NLE_UQ))) {
        alignas(32) double original[4], values[4];
        _mm256_store_pd(original, x);
        _mm256_store_pd(values, result);
        for (int lane = 0; lane < 4; ++lane)
            if (unusual >> lane & 1) values[lane] = std::exp(original[lane]);
        result = _mm256_load_pd(values);
    }
    return result;
}

// Four arguments (in + offsets) - shift, or in - shift without offsets.
__attribute__((target("avx2,fma"))) inline __m256d arguments4(const double* in, const double* offsets, __m256d shift) {
    const __m256d v = _mm256_loadu_pd(in);
    return _mm256_sub_pd(offsets ? _mm256_add_pd(v, _mm256_loadu_pd(offsets)) : v, shift);
}

// out = exp(in + offsets - shift) (offsets may be null, out may be in); returns the sum of the
// results.
__attribute__((target("avx2,fma"))) double expAvx2(const double* in, const double* offsets, double* out,
                                                   std::size_t count, double shift, double lowest) {
    const __m256d shift4 = _mm256_set1_pd(shift), lowest4 = _mm256_set1_pd(lowest);
    __m256d sum4 = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d result = exp4Above(arguments4(in + i, offsets ? offsets + i : nullptr, shift4), lowest4);
        _mm256_storeu_pd(out + i, result);
        sum4 = _mm256_add_pd(sum4, result);
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, sum4);
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    if (i < count) {
        double tail[4] = {0, 0, 0, 0}, tailOffsets[4] = {0, 0, 0, 0};
        std::memcpy(tail, in + i, (count - i) * sizeof(double));
        if (offsets) std::memcpy(tailOffsets, offsets + i, (count - i) * sizeof(double));
        _mm256_storeu_pd(tail, exp4Above(arguments4(tail, offsets ? tailOffsets : nullptr, shift4), lowest4));
        std::memcpy(out + i, tail, (count - i) * sizeof(double));
        for (std::size_t k = 0; k < count - i; ++k) sum += tail[k];
    }
    return sum;
}

// The largest of values + offsets (at least one value).
__attribute__((target("avx2,fma"))) double largestAvx2(const double* values, const double* offsets, std::size_t count) {
    std::size_t i = 0;
    double largest = values[0] + offsets[0];
    if (count >= 4) {
        __m256d largest4 = _mm256_add_pd(_mm256_loadu_pd(values), _mm256_loadu_pd(offsets));
        for (i = 4; i + 4 <= count; i += 4)
            largest4 = _mm256_max_pd(largest4, _mm256_add_pd(_mm256_loadu_pd(values + i), _mm256_loadu_pd(offsets + i)));
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, largest4);
        largest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    }
    for (; i < count; ++i) largest = std::max(largest, values[i] + offsets[i]);
    return largest;
}

// Each row's largest and exponentials first, for all rows: a row's exponentials end in long
// chains of products, and rows that wait for nothing else overlap. Then each row's normalisation
// and its addition into the totals.
__attribute__((target("avx2,fma"))) void softmaxRowsAvx2(const double* values, const double* offsets, double* out,
                                                         double* totals, SoftmaxSums* sums, std::size_t rows,
                                                         std::size_t count) {
    for (std::size_t r = 0; r < rows; ++r) {
        const double largest = largestAvx2(values + r * count, offsets, count);
        sums[r] = {largest, expAvx2(values + r * count, offsets, out + r * count, count, largest, kNegligibleDifference)};
    }
    for (std::size_t r = 0; r < rows; ++r) {
        double* row = out + r * count;
        const double sum = sums[r].sum;
        if (std::isfinite(sum) && sum > 0) {
            const double factor = 1.0 / sum;
            const __m256d factor4 = _mm256_set1_pd(factor);
            std::size_t i = 0;
            for (; i + 4 <= count; i += 4) _mm256_storeu_pd(row + i, _mm256_mul_pd(_mm256_loadu_pd(row + i), factor4));
            for (; i < count; ++i) row[i] *= factor;
        } else {
            std::fill_n(row, count, 1.0 / static_cast<double>(count));
        }
        if (totals) {
            std::size_t i = 0;
            for (; i + 4 <= count; i += 4)
                _mm256_storeu_pd(totals + i, _mm256_add_pd(_mm256_loadu_pd(totals + i), _mm256_loadu_pd(row + i)));
            for (; i < count; ++i) totals[i] += row[i];
        }
    }
}

bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2;
}
#endif

double expOf(const double* in, const double* offsets, double* out, std::size_t count, double shift, double lowest) {
#if defined(__x86_64__)
    if (hasAvx2()) return expAvx2(in, offsets, out, count, shift, lowest);
#endif
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = (offsets ? in[i] + offsets[i] : in[i]) - shift;
        sum += out[i] = x < lowest ? 0.0 : std::exp(x);
    }
    return sum;
}

}  // namespace

void expInPlace(std::span<double> values) {
    expOf(values.data(), nullptr, values.data(), values.size(), 0.0, kLowestArgument);
}

void softmaxRows(std::span<const double> values, std::span<const double> offsets, std::span<double> out,
                 std::span<double> totals, std::span<SoftmaxSums> sums) {
    const std::size_t count = offsets.size(), rows = sums.size();
    if (count == 0 || rows == 0) {
        for (auto& s : sums) s = {-std::numeric_limits<double>::infinity(), 0.0};
        return;
    }
    if (values.size() < rows * count || out.size() < rows * count)
        throw std::length_error("softmaxRows: fewer values than rows times offsets");
    double* sumsInto = totals.size() >= count ? totals.data() : nullptr;
#if defined(__x86_64__)
    if (hasAvx2()) return softmaxRowsAvx2(values.data(), offsets.data(), out.data(), sumsInto, sums.data(), rows, count);
#endif
    for (std::size_t r = 0; r < rows; ++r) {
        const double* v = values.data() + r * count;
        double* row = out.data() + r * count;
        double largest = v[0] + offsets[0];
        for (std::size_t i = 1; i < count; ++i) largest = std::max(largest, v[i] + offsets[i]);
        const double sum = expOf(v, offsets.data(), row, count, largest, kNegligibleDifference);
        sums[r] = {largest, sum};
        if (std::isfinite(sum) && sum > 0)
            for (std::size_t i = 0; i < count; ++i) row[i] *= 1.0 / sum;
        else
            std::fill_n(row, count, 1.0 / static_cast<double>(count));
        if (sumsInto)
            for (std::size_t i = 0; i < count; ++i) sumsInto[i] += row[i];
    }
}

}  // namespace vocalith
