#pragma once
// Mono float samples as the bytes of a complete 16-bit PCM WAV file.

#include <cstdint>
#include <span>
#include <vector>

namespace vocalith {

struct AudioWAV {
    // With `normalize`, the loudest sample becomes +1 or -1 first (silence stays silence).
    // Throws std::length_error when the rate or the data size do not fit the header's 32-bit fields.
    static std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate, bool normalize);
};

}  // namespace vocalith
