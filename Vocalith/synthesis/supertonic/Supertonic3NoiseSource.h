#pragma once
// The Gaussian noise of the Supertonic-3 latent: uniforms of 24 bits from a generator seeded once
// per thread from the system's random source, so two calls never share noise. Internal to the
// synthesizer; tests install a deterministic source of their own for the calling thread.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vocalith::Supertonic3NoiseSource {

// One uniform on [0, 1): 24 random bits scaled by 2^-24.
float uniform();

// sqrt(-2 ln(max(u1, 0.0001))) cos(6.283185 u2), in single precision: never above 4.2920 in magnitude.
// Where the processor has AVX2 and FMA the logarithm and cosine are glibc's vector forms (within a
// few units in the last place of logf and cosf), eight values at a time.
float gaussian(float u1, float u2);

// `count` Gaussians, each of two uniforms drawn u1 first: the same values as `count` pairs of
// uniform() calls through gaussian(), without a call per draw.
void fillGaussians(float* out, std::size_t count);

// While it lives, the calling thread's uniforms come from `bits`, whose low 24 bits are used.
class ScopedSource {
public:
    explicit ScopedSource(std::function<std::uint32_t()> bits);
    ~ScopedSource();
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;

private:
    std::function<std::uint32_t()> bits_;
    const std::function<std::uint32_t()>* previous_;
};

}  // namespace vocalith::Supertonic3NoiseSource
