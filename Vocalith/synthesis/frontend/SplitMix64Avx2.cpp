// This file alone is built with -mavx2 -mfma. A compiler passes a 256-bit vector to an outside
// function in a register only when the whole translation unit targets AVX: with AVX enabled for a
// function alone, clang passes it in memory while glibc's vector functions read ymm0, and they
// compute on whatever that register holds. Callers check for AVX2 and FMA first. Nothing here
// uses a shared inline function, so no AVX2 copy of one can end up in the rest of the program
// (SplitMix64.h gives only its constants here).
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be built with -mavx2 -mfma"
#endif

#include "Vocalith/synthesis/frontend/SplitMix64Avx2.h"

#include <immintrin.h>

#include <numbers>

#include "Vocalith/synthesis/frontend/SplitMix64.h"

// glibc's vector math (libmvec), four doubles per call.
extern "C" __m256d _ZGVdN4v_log(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);

namespace vocalith::detail {

namespace {

// a x b modulo 2^64 in each lane, from the 32-bit halves (AVX2 multiplies 32 x 32 -> 64 bits).
__m256i multiply(__m256i a, __m256i b) noexcept {
    const __m256i low = _mm256_mul_epu32(a, b);
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b),
                                           _mm256_mul_epu32(a, _mm256_srli_epi64(b, 32)));
    return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

// splitMix64Mix in each lane.
__m256i mix(__m256i z) noexcept {
    z = multiply(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), _mm256_set1_epi64x(std::int64_t(splitMix64Multiplier1)));
    z = multiply(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), _mm256_set1_epi64x(std::int64_t(splitMix64Multiplier2)));
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
}

// The top 53 bits of each lane scaled into [0, 1), exactly as the scalar conversion: the high 21
// and low 32 bits become doubles through the 2^52 exponent trick and are joined without rounding.
__m256d unit(__m256i bits) noexcept {
    const __m256i v = _mm256_srli_epi64(bits, 11);
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);  // 2^52
    const __m256d two52 = _mm256_castsi256_pd(magic);
    const __m256d high = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(v, 32), magic)), two52);
    const __m256d low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFFll)), magic)), two52);
    return _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(high, _mm256_set1_pd(0x1p32)), low), _mm256_set1_pd(0x1p-53));
}

}  // namespace

void normalsAvx2(std::uint64_t& state, float* out, std::size_t count, double floor) noexcept {
    const __m256d lowest = _mm256_set1_pd(floor);
    const __m256d twoPi = _mm256_set1_pd(2 * std::numbers::pi);
    const __m256d minusTwo = _mm256_set1_pd(-2);
    // Value j of a group of four takes steps 2j + 1 (u1) and 2j + 2 (u2) past the state (wrapping).
    const auto step = [&](std::uint64_t k) { return std::int64_t(state + k * splitMix64Increment); };
    __m256i first = _mm256_set_epi64x(step(7), step(5), step(3), step(1));
    const __m256i second = _mm256_set1_epi64x(std::int64_t(splitMix64Increment));
    const __m256i stride = _mm256_set1_epi64x(std::int64_t(8 * splitMix64Increment));
    for (std::size_t j = 0; j + 3 < count; j += 4) {
        const __m256d u1 = _mm256_max_pd(unit(mix(first)), lowest);
        const __m256d u2 = unit(mix(_mm256_add_epi64(first, second)));
        const __m256d logs = _ZGVdN4v_log(u1);
        const __m256d cosines = _ZGVdN4v_cos(_mm256_mul_pd(twoPi, u2));
        const __m256d v = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_mul_pd(minusTwo, logs)), cosines);
        _mm_storeu_ps(out + j, _mm256_cvtpd_ps(v));
        first = _mm256_add_epi64(first, stride);
    }
    state += 2 * (count & ~std::size_t{3}) * splitMix64Increment;
}

}  // namespace vocalith::detail
