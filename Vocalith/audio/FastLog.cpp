#include "Vocalith/audio/FastLog.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vocalith {

namespace {

bool isPositiveNormal(float x) { return x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max(); }

// Natural logarithm of a positive normal float, within an ulp, written so that a loop of it
// vectorises (the library's logf is called one value at a time). x = 2^k (1 + f) with 1 + f in
// [sqrt(1/2), sqrt(2)); ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| < 0.172, whose series to
// s^9 leaves an error below 1e-9.
float lnOfPositiveNormal(float x) {
    constexpr std::uint32_t sqrtHalf = 0x3f3504f3;  // sqrt(1/2)
    std::uint32_t bits = std::bit_cast<std::uint32_t>(x) + (0x3f800000u - sqrtHalf);
    const int k = int(bits >> 23) - 127;
    bits = (bits & 0x007fffffu) + sqrtHalf;
    const float f = std::bit_cast<float>(bits) - 1.0f;
    const float s = f / (2.0f + f);
    const float z = s * s, w = z * z;
    const float r = z * (2.0f / 3 + w * (2.0f / 7)) + w * (2.0f / 5 + w * (2.0f / 9));
    const float halfSquare = 0.5f * f * f;
    // ln 2 in two parts; k times the first part is exact.
    constexpr float ln2High = 0.693145751953125f, ln2Low = 1.42860682030941723212e-6f;
    const float dk = float(k);
    return s * (halfSquare + r) + dk * ln2Low - halfSquare + f + dk * ln2High;
}

}  // namespace

void naturalLogInPlace(float* values, std::size_t count) {
    bool special = false;
    for (std::size_t i = 0; i < count; ++i) special |= !isPositiveNormal(values[i]);
    if (!special) {
        for (std::size_t i = 0; i < count; ++i) values[i] = lnOfPositiveNormal(values[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        values[i] = isPositiveNormal(values[i]) ? lnOfPositiveNormal(values[i]) : std::log(values[i]);
}

}  // namespace vocalith
