#pragma once
// SplitMix64, the engines' seeded generator step. Each engine keeps its own seeding and its own
// way of turning outputs into uniforms; this is only the step they share.

#include <cstdint>

namespace vocalith {

inline constexpr std::uint64_t splitMix64Increment = 0x9E3779B97F4A7C15ull;

// The finaliser: mixes one 64-bit value (wrapping arithmetic, logical shifts).
constexpr std::uint64_t splitMix64Mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Advances `state` by the increment and returns the mixed new state.
constexpr std::uint64_t splitMix64Next(std::uint64_t& state) noexcept {
    state += splitMix64Increment;
    return splitMix64Mix(state);
}

}  // namespace vocalith
