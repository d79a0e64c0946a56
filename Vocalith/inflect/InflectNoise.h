#pragma once
// Inflect's seeded Gaussian noise: SplitMix64 feeding 24-bit single-precision uniforms in (0, 1]
// and the Box–Muller transform, both values of each pair used. All arithmetic is 32-bit float, so
// a given seed gives the same noise everywhere.

#include <cmath>
#include <cstdint>

namespace vocalith {

class InflectNoise {
public:
    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;

    // A seed of 0 stands for the increment.
    explicit InflectNoise(std::uint64_t seed) noexcept : state_(seed == 0 ? increment : seed) {}

    float nextUniform() noexcept {
        state_ += increment;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The top 24 bits, plus one: (0, 1], exact in single precision.
        return static_cast<float>((z >> 40) + 1) / 16777216.0f;
    }

    float nextGaussian() noexcept {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const float u1 = nextUniform();
        const float u2 = nextUniform();
        const float rho = std::sqrt(-2.0f * std::log(u1));
        const float theta = u2 * 6.2831855f;
        spare_ = rho * std::sin(theta);
        hasSpare_ = true;
        return rho * std::cos(theta);
    }

private:
    std::uint64_t state_;
    float spare_ = 0;
    bool hasSpare_ = false;
};

}  // namespace vocalith
