#pragma once
// Inflect's seeded Gaussian noise: SplitMix64 feeding 24-bit single-precision uniforms in (0, 1]
// and the Box–Muller transform, both values of each pair used (cosine first, then sine). The radius
// sqrt(-2 ln u1) and the angle u2 × 2π are single-precision values, and so are the logarithm,
// cosine and sine, each rounded once from a double-precision evaluation: a given seed gives the
// same noise everywhere.

#include <cstddef>
#include <cstdint>

namespace vocalith {

class InflectNoise {
public:
    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;
    // 2π as the angle's factor, 6.2831855f.
    static constexpr float twoPi = 6.2831855f;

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
        float value;
        fill(&value, 1);
        return value;
    }

    // The next `count` Gaussian values, as that many calls of nextGaussian() would give them, with
    // the angle u2 × `angleScale`. Pairs are transformed in blocks.
    void fill(float* out, std::size_t count, float angleScale = twoPi) noexcept;

private:
    std::uint64_t state_;
    float spare_ = 0;
    bool hasSpare_ = false;
};

}  // namespace vocalith
