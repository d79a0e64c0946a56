#pragma once
// Element-wise sine, tanh and arctangent over float arrays, for the native harmonic source. Where
// the processor has AVX2 and FMA they run several at a time (the sine reduced and evaluated in
// double, tanh and atan2 through glibc's vector library); otherwise one at a time. Both forms give
// the same results wherever a value sits in the array.

#include <cstddef>

namespace vocalith::kokoro_native_math {

void sines(float* values, std::size_t count);  // values[j] = sin(values[j])
void tanhs(float* values, std::size_t count);  // values[j] = tanh(values[j])
// out[j] = atan2(y[j], x[j]); out may be y or x.
void angles(const float* y, const float* x, float* out, std::size_t count);

// The single-value sine the wide form agrees with: within one unit in the last place of sinf.
float sine(float phase);

// The wide forms, defined in a translation unit built for AVX2 and FMA, whose calling convention
// passes 256-bit vectors in registers as glibc's vector functions expect. Call only where
// `wideMathAvailable()` holds.
bool wideMathAvailable();
void sinesWide(float* values, std::size_t count);
void tanhsWide(float* values, std::size_t count);
void anglesWide(const float* y, const float* x, float* out, std::size_t count);

}  // namespace vocalith::kokoro_native_math
