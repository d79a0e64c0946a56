#pragma once
// The four-wide form of splitMix64Normals, for processors with AVX2 and FMA.

#include <cstddef>
#include <cstdint>

namespace vocalith::detail {

// `count` (a multiple of four) values into `out`, as splitMix64Normals makes them: per value two
// steps of the generator from `state`, u1 then u2, each u1 raised to at least `floor`; `state`
// ends 2 x count steps on. The generator runs four values (eight steps) at a time.
void normalsAvx2(std::uint64_t& state, float* out, std::size_t count, double floor) noexcept;

}  // namespace vocalith::detail
