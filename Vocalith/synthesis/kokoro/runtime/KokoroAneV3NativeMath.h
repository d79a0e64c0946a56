#pragma once
// Element-wise sine, tanh and arctangent over float arrays, for the native harmonic source. Where
// the processor has AVX2 and FMA they run several at a time (the sine reduced and evaluated in
// double, tanh and atan2 through glibc's vector library); otherwise one at a time. Both forms give
// the same results wherever a value sits in the array.

#include <cstddef>
#include <cstdint>

namespace vocalith::kokoro_native_math {

void sines(float* values, std::size_t count);  // values[j] = sin(values[j])
void tanhs(float* values, std::size_t count);  // values[j] = tanh(values[j])
// out[j] = atan2(y[j], x[j]); out may be y or x.
void angles(const float* y, const float* x, float* out, std::size_t count);

// One harmonic over the samples of one pitch frame: for j < count,
//   u = (1 - fraction[j]) * lower + fraction[j] * upper,
//   out[j] = out[j] + weight * (noise + voiced * (sin(u) * 0.1)),
// where lower is lowerPhase[1] for the samples whose lowerNext[j] is set (-1) and lowerPhase[0]
// for the others (0), and likewise upper. Within a frame the interpolation's two pitch frames take
// at most two neighbouring values each, so the per-sample choice is one mask.
struct HarmonicFrame {
    const float* fraction = nullptr;
    const std::int32_t* lowerNext = nullptr;
    const std::int32_t* upperNext = nullptr;
    float lowerPhase[2] = {};
    float upperPhase[2] = {};
    float weight = 0, noise = 0, voiced = 0;
};
void addHarmonic(const HarmonicFrame& frame, float* out, std::size_t count);

// The single-value sine the wide form agrees with: within one unit in the last place of sinf.
float sine(float phase);

// The wide forms, defined in a translation unit built for AVX2 and FMA, whose calling convention
// passes 256-bit vectors in registers as glibc's vector functions expect. Call only where
// `wideMathAvailable()` holds.
bool wideMathAvailable();
void sinesWide(float* values, std::size_t count);
void addHarmonicWide(const HarmonicFrame& frame, float* out, std::size_t count);
void tanhsWide(float* values, std::size_t count);
void anglesWide(const float* y, const float* x, float* out, std::size_t count);

}  // namespace vocalith::kokoro_native_math
