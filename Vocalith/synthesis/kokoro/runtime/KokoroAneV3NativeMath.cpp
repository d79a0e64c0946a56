// Built with -ffp-contract=off, as the native source: the sine's fused multiply-adds are the
// written ones only.
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMath.h"

#include <cmath>
#include <cstdint>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMathConstants.h"

namespace vocalith::kokoro_native_math {

// Both features are required because the wide forms are built with both enabled. The answer is
// computed once and kept.
bool wideMathAvailable() {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
}

float sine(float phase) {
    using namespace constants;
    const double x = phase;
    // Written as a negated comparison so that NaN, which compares false, also goes to sinf.
    if (!(std::fabs(x) < phaseLimit)) return sinf(phase);
    // The nearest multiple of pi / 2 leaves a remainder within about pi / 4. For phase 2, x *
    // twoOverPi is 1.273, so k is 1 and the remainder 0.4292; quadrant 1 picks the cosine, 0.9093,
    // which is sin 2.
    const double k = std::nearbyint(x * twoOverPi);
    double reduced = std::fma(-k, halfPi1, x);
    reduced = std::fma(-k, halfPi2, reduced);
    const auto r = static_cast<float>(reduced);
    const float r2 = r * r;
    float s = sineTerms[3], c = cosineTerms[4];
    for (int i = 2; i >= 0; --i) s = std::fma(s, r2, sineTerms[i]);
    for (int i = 3; i >= 0; --i) c = std::fma(c, r2, cosineTerms[i]);
    s = std::fma(s * r2, r, r);
    c = std::fma(c, r2, 1.0f);
    // The mask also works for negative k: phase -2 has k = -1, which gives quadrant 3, the negated
    // cosine, -0.9093.
    const auto quadrant = static_cast<std::int64_t>(k) & 3;
    const float value = (quadrant & 1) ? c : s;
    return quadrant & 2 ? -value : value;
}

void sines(float* values, std::size_t count) {
    if (wideMathAvailable()) return sinesWide(values, count);
    for (std::size_t j = 0; j < count; ++j) values[j] = sine(values[j]);
}

// Masks must be 0 or -1: this loop tests for nonzero, but the wide form looks at the top bit, so a
// 1 would select differently there.
void addHarmonic(const HarmonicFrame& frame, float* out, std::size_t count) {
    if (wideMathAvailable()) return addHarmonicWide(frame, out, count);
    for (std::size_t j = 0; j < count; ++j) {
        const float lower = frame.lowerPhase[frame.lowerNext[j] != 0 ? 1 : 0];
        const float upper = frame.upperPhase[frame.upperNext[j] != 0 ? 1 : 0];
        const float s = sine((1.0f - frame.fraction[j]) * lower + frame.fraction[j] * upper);
        out[j] = out[j] + frame.weight * (frame.noise + frame.voiced * (s * 0.1f));
    }
}

void tanhs(float* values, std::size_t count) {
    if (wideMathAvailable()) return tanhsWide(values, count);
    for (std::size_t j = 0; j < count; ++j) values[j] = tanhf(values[j]);
}

// Each element's inputs are read before its output is written, which lets `out` be one of them.
void angles(const float* y, const float* x, float* out, std::size_t count) {
    if (wideMathAvailable()) return anglesWide(y, x, out, count);
    for (std::size_t j = 0; j < count; ++j) out[j] = atan2f(y[j], x[j]);
}

}  // namespace vocalith::kokoro_native_math
