#pragma once
// The seeded Gaussian noise of the diffusion sampler, and the Karras noise-level schedule.

#include <cstdint>
#include <vector>

namespace vocalith {

// SplitMix64 read twice per value, through the cosine branch of Box–Muller. Copies are
// independent; a source must not be shared between threads without outside locking.
struct StyleTTS2NoiseSource {
    static constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ULL;
    static constexpr std::uint64_t zeroSeedSubstitute = 0xDEADBEEFCAFEBABEULL;

    explicit StyleTTS2NoiseSource(std::uint64_t seed) : state(seed == 0 ? zeroSeedSubstitute : seed) {}

    float nextGaussian();
    std::vector<float> nextGaussianArray(std::int64_t count);

    std::uint64_t state;
    bool operator==(const StyleTTS2NoiseSource&) const = default;
};

namespace StyleTTS2DiffusionSchedule {

// numSteps + 1 noise levels from sigmaMax down to sigmaMin, then 0. numSteps is at least 2.
std::vector<double> karrasSigmas(std::int64_t numSteps, double sigmaMin, double sigmaMax, double rho);

}  // namespace StyleTTS2DiffusionSchedule

}  // namespace vocalith
