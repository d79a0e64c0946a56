#include "Vocalith/synthesis/inflect/InflectNoise.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vocalith {

namespace {

// ln u for a uniform u in (0, 1] (normal, positive), rounded once to single precision: u = m × 2^e
// with m in [√½, √2), ln m = 2 atanh(s) for s = (m − 1) / (m + 1), |s| < 0.172, summed to s^15
// (relative error below 1e-13). Branch-free, so that a loop of it vectorises.
inline float logOfUniform(float u) noexcept {
    const auto bits = std::bit_cast<std::int32_t>(u);
    const std::int32_t offset = bits - 0x3F3504F3;  // the bits of √½
    const std::int32_t exponent = offset >> 23;     // floor, negative below √½
    const double m = std::bit_cast<float>(bits - (offset & ~0x7FFFFF));
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    const double series =
        2.0 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9 + s2 * (2.0 / 11 + s2 * (2.0 / 13 + s2 * (2.0 / 15)))))));
    return static_cast<float>(exponent * 0.69314718055994530942 + s * series);
}

// cos x and sin x for x in [0, 8), each rounded once to single precision: x = k × π/2 + r with
// |r| <= π/4 (π/2 in two parts, the first exact in k × 33 bits, so r is exact to about 1e-26), the
// Taylor series of both to r^14 (relative error below 1e-14), and the quadrant k mod 4 chosen by
// bit operations: no branch, no table.
inline void cosSinOfAngle(float angle, float& cosine, float& sine) noexcept {
    constexpr double halfPiHigh = 1.5707963267341256;  // 33 significant bits
    constexpr double halfPiLow = 6.077100506506192e-11;
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer kept in the low bits
    const double x = angle;
    const double shifted = x * 0.63661977236758134308 + shifter;
    const double k = shifted - shifter;
    const std::uint64_t quadrant = std::bit_cast<std::uint64_t>(shifted);
    const double r = (x - k * halfPiHigh) - k * halfPiLow;
    const double r2 = r * r;
    const double sinR =
        r + r * r2 *
                (-1.0 / 6 +
                 r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0))))));
    const double cosR =
        1.0 + r2 * (-0.5 + r2 * (1.0 / 24 +
                                 r2 * (-1.0 / 720 +
                                       r2 * (1.0 / 40320 +
                                             r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
    // Quadrants 0..3: (cos, sin) = (c, s), (−s, c), (−c, −s), (s, −c).
    const std::uint64_t swap = (quadrant & 1) * ~std::uint64_t{0};
    const std::uint64_t cBits = std::bit_cast<std::uint64_t>(cosR), sBits = std::bit_cast<std::uint64_t>(sinR);
    const std::uint64_t cosineBits = ((cBits & ~swap) | (sBits & swap)) ^ (((quadrant + 1) & 2) << 62);
    const std::uint64_t sineBits = ((sBits & ~swap) | (cBits & swap)) ^ ((quadrant & 2) << 62);
    cosine = static_cast<float>(std::bit_cast<double>(cosineBits));
    sine = static_cast<float>(std::bit_cast<double>(sineBits));
}

// Box–Muller over `pairs` uniform pairs, in single precision around the rounded functions.
inline void boxMullerLoop(const float* u1, const float* u2, std::size_t pairs, float angleScale, float* cosines,
                          float* sines) noexcept {
    for (std::size_t p = 0; p < pairs; ++p) {
        const float radius = std::sqrt(logOfUniform(u1[p]) * -2.0f);
        float c, s;
        cosSinOfAngle(u2[p] * angleScale, c, s);
        cosines[p] = c * radius;
        sines[p] = s * radius;
    }
}

void boxMullerBaseline(const float* u1, const float* u2, std::size_t pairs, float angleScale, float* cosines,
                       float* sines) noexcept {
    boxMullerLoop(u1, u2, pairs, angleScale, cosines, sines);
}

#if defined(__x86_64__) && defined(__GNUC__)
// On x86-64 the loop is also built for AVX2 (four doubles a step; no FMA, so the same roundings)
// and taken when the processor has it. The choice is made here at run time rather than by an
// indirect function, whose resolver would run before a sanitizer's runtime is ready.
__attribute__((target("avx2"))) void boxMullerAvx2(const float* u1, const float* u2, std::size_t pairs,
                                                   float angleScale, float* cosines, float* sines) noexcept {
    boxMullerLoop(u1, u2, pairs, angleScale, cosines, sines);
}

bool haveAvx2() noexcept {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#endif

void boxMuller(const float* u1, const float* u2, std::size_t pairs, float angleScale, float* cosines,
               float* sines) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    if (haveAvx2()) return boxMullerAvx2(u1, u2, pairs, angleScale, cosines, sines);
#endif
    boxMullerBaseline(u1, u2, pairs, angleScale, cosines, sines);
}

}  // namespace

void InflectNoise::fill(float* out, std::size_t count, float angleScale) noexcept {
    if (count == 0) return;
    if (hasSpare_) {
        hasSpare_ = false;
        *out++ = spare_;
        --count;
    }
    constexpr std::size_t block = 256;
    float u1[block], u2[block], cosines[block], sines[block];
    while (count > 0) {
        const std::size_t pairs = std::min(block, (count + 1) / 2);
        for (std::size_t p = 0; p < pairs; ++p) {
            u1[p] = nextUniform();
            u2[p] = nextUniform();
        }
        boxMuller(u1, u2, pairs, angleScale, cosines, sines);
        const std::size_t whole = std::min(pairs, count / 2);
        for (std::size_t p = 0; p < whole; ++p) {
            out[2 * p] = cosines[p];
            out[2 * p + 1] = sines[p];
        }
        if (whole < pairs) {  // an odd count: the last sine waits for the next call
            out[2 * whole] = cosines[whole];
            spare_ = sines[whole];
            hasSpare_ = true;
        }
        out += 2 * pairs;
        count -= std::min(count, 2 * pairs);
    }
}

}  // namespace vocalith
