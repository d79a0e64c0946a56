#pragma once
// SplitMix64, the engines' seeded generator step. Each engine keeps its own seeding and its own
// way of turning outputs into uniforms; this is only the step they share.

#include <cstddef>
#include <cstdint>

namespace vocalith {

inline constexpr std::uint64_t splitMix64Increment = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t splitMix64Multiplier1 = 0xBF58476D1CE4E5B9ull;
inline constexpr std::uint64_t splitMix64Multiplier2 = 0x94D049BB133111EBull;

// The finaliser: mixes one 64-bit value (wrapping arithmetic, logical shifts).
constexpr std::uint64_t splitMix64Mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * splitMix64Multiplier1;
    z = (z ^ (z >> 27)) * splitMix64Multiplier2;
    return z ^ (z >> 31);
}

// Advances `state` by the increment and returns the mixed new state.
constexpr std::uint64_t splitMix64Next(std::uint64_t& state) noexcept {
    state += splitMix64Increment;
    return splitMix64Mix(state);
}

// `count` standard normal values into `out`, the cosine branch of Box-Muller over the generator:
// per value two steps, u1 then u2, each the top 53 bits of the output scaled into [0, 1); u1 is
// raised to at least `floor` (ln 0 is infinite); the value is sqrt(-2 ln u1) cos(2 pi u2) in double
// precision, rounded to float. `state` ends 2 x count steps on. The logarithms and cosines go
// through glibc's vector math, four or two at a time (within a few units in the last place of the
// scalar functions, far below a float's), so noise by the million costs little.
void splitMix64Normals(std::uint64_t& state, float* out, std::size_t count, double floor) noexcept;

}  // namespace vocalith
