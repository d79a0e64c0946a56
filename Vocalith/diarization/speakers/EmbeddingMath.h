#pragma once
// Sums over speaker embeddings, written with eight independent partial sums so that the compiler
// vectorises them without reassociation flags. Every comparison of the registry runs these.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace vocalith::embedding_math {

// The distance of two embeddings that cannot be compared.
inline constexpr float notComparable = std::numeric_limits<float>::infinity();

inline float dot(std::span<const float> a, std::span<const float> b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    float lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t j = 0; j < 8; ++j) lanes[j] += a[i + j] * b[i + j];
    float sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

inline float sumOfSquares(std::span<const float> a) noexcept { return dot(a, a); }

// Adds `values` into `sum` element by element (same length).
inline void accumulate(std::vector<float>& sum, std::span<const float> values) noexcept {
    float* s = sum.data();
    const float* v = values.data();
    for (std::size_t i = 0, n = sum.size(); i < n; ++i) s[i] += v[i];
}

}  // namespace vocalith::embedding_math
