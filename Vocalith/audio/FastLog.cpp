#include "Vocalith/audio/FastLog.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vocalith {

namespace {

// Positive normal floats are the bit patterns from that of FLT_MIN to that of FLT_MAX; one
// unsigned comparison tests it, which a loop vectorises (two float comparisons it did not).
[[gnu::always_inline]] inline bool isPositiveNormal(float x) {
    constexpr auto lowest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::min());
    constexpr auto highest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    return std::bit_cast<std::uint32_t>(x) - lowest <= highest - lowest;
}

// a * b + c, rounded once where the build has FMA.
template <bool fused>
[[gnu::always_inline]] inline float mulAdd(float a, float b, float c) {
    if constexpr (fused)
        return __builtin_fmaf(a, b, c);
    else
        return a * b + c;
}

// Natural logarithm of a positive normal float, within an ulp, written so that a loop of it
// vectorises (the library's logf is called one value at a time). x = 2^k (1 + f) with 1 + f in
// [sqrt(1/2), sqrt(2)); ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| < 0.172, whose series to
// s^9 leaves an error below 1e-9.
template <bool fused>
[[gnu::always_inline]] inline float lnOfPositiveNormal(float x) {
    constexpr std::uint32_t sqrtHalf = 0x3f3504f3;  // sqrt(1/2)
    std::uint32_t bits = std::bit_cast<std::uint32_t>(x) + (0x3f800000u - sqrtHalf);
    const int k = int(bits >> 23) - 127;
    bits = (bits & 0x007fffffu) + sqrtHalf;
    const float f = std::bit_cast<float>(bits) - 1.0f;
    const float s = f / (2.0f + f);
    const float z = s * s, w = z * z;
    const float r = mulAdd<fused>(z, mulAdd<fused>(w, 2.0f / 7, 2.0f / 3), w * mulAdd<fused>(w, 2.0f / 9, 2.0f / 5));
    const float halfSquare = 0.5f * f * f;
    // ln 2 in two parts; k times the first part is exact.
    constexpr float ln2High = 0.693145751953125f, ln2Low = 1.42860682030941723212e-6f;
    const float dk = float(k);
    return mulAdd<fused>(s, halfSquare + r, dk * ln2Low) - halfSquare + f + dk * ln2High;
}

// Inlined into each build below, so that each vectorises for its own instruction set.
template <bool fused>
[[gnu::always_inline]] inline void logInPlace(float* values, std::size_t count) {
    unsigned special = 0;
    for (std::size_t i = 0; i < count; ++i) special |= isPositiveNormal(values[i]) ? 0u : 1u;
    if (!special) {
        for (std::size_t i = 0; i < count; ++i) values[i] = lnOfPositiveNormal<fused>(values[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        values[i] = isPositiveNormal(values[i]) ? lnOfPositiveNormal<fused>(values[i]) : std::log(values[i]);
}

#if defined(__x86_64__)
// Eight lanes in place of four, and four roundings fewer with FMA; the values stay within an
// ulp of std::log (all floats checked) and move from the baseline build's by at most one.
__attribute__((target("avx2,fma"))) void logInPlaceAvx2(float* values, std::size_t count) {
    logInPlace<true>(values, count);
}
#endif

}  // namespace

void naturalLogInPlace(float* values, std::size_t count) {
#if defined(__x86_64__)
    static const bool avx2Fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2Fma) return logInPlaceAvx2(values, count);
#endif
    logInPlace<false>(values, count);
}

}  // namespace vocalith
