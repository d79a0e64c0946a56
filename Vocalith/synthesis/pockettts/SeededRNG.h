#pragma once
// The engine's one source of random bits: xoshiro256** seeded through SplitMix64, so a run's
// noise is fixed by its seed. A value: copying it copies its place in the sequence.

#include <array>
#include <cstdint>

#include "Vocalith/synthesis/frontend/SplitMix64.h"

namespace vocalith {

struct SeededRNG {
    std::array<std::uint64_t, 4> state{};

    // The first four outputs of SplitMix64 started at `seed`; never all zero.
    explicit constexpr SeededRNG(std::uint64_t seed) noexcept {
        for (auto& word : state) word = splitMix64Next(seed);
    }

    // xoshiro256**: the next 64 bits.
    constexpr std::uint64_t next() noexcept {
        const std::uint64_t result = rotl(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl(state[3], 45);
        return result;
    }

    constexpr std::uint32_t next32() noexcept { return static_cast<std::uint32_t>(next()); }

    // Uniform in [0, bound), bound > 0: multiply-high with rejection of the biased low products.
    constexpr std::uint32_t next(std::uint32_t bound) noexcept {
        std::uint64_t m = std::uint64_t{next32()} * bound;
        if (static_cast<std::uint32_t>(m) < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{next32()} * bound;
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    // Uniform on the closed interval [a, b], in single precision: k of 2^24 + 1 steps, b exactly at
    // the top.
    constexpr float nextFloat(float a, float b) noexcept {
        constexpr std::uint32_t steps = 1u << 24;
        const std::uint32_t k = next(steps + 1);
        if (k == steps) return b;
        return (b - a) * (static_cast<float>(k) * 0x1p-24f) + a;
    }

    bool operator==(const SeededRNG&) const = default;

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
};

}  // namespace vocalith
