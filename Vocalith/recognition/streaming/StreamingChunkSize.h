#pragma once
// The three chunk sizes of the end-of-utterance model: samples per chunk, hop, decoded encoder
// frames, mel pre-cache and the model folder of each.

#include <cstdint>
#include <string_view>

namespace vocalith {

class StreamingChunkSize {
public:
    enum Case : std::uint8_t { ms160, ms320, ms1280 };
    constexpr StreamingChunkSize(Case c) : case_(c) {}  // NOLINT: a value of the enumeration
    constexpr operator Case() const noexcept { return case_; }  // NOLINT: switch and compare

    // 16 kHz samples given to the encoder per chunk.
    constexpr std::int64_t chunkSamples() const noexcept { return pick(2560, 10080, 20480); }
    // Samples the window advances after each chunk; chunks of ms320 and ms160 overlap.
    constexpr std::int64_t shiftSamples() const noexcept { return pick(1280, 5120, 20480); }
    constexpr std::int64_t melFrames() const noexcept { return pick(17, 64, 129); }
    // Encoder frames of a chunk that are decoded; the rest is look-ahead.
    constexpr std::int64_t validOutputLen() const noexcept { return pick(2, 4, 16); }
    constexpr std::int64_t preCacheSize() const noexcept { return pick(16, 9, 16); }
    // What names and logs report; ms320's chunk really spans 630 ms.
    constexpr std::int64_t durationMs() const noexcept { return pick(160, 630, 1280); }
    constexpr std::string_view modelSubdirectory() const noexcept {
        return case_ == ms160 ? "160ms" : case_ == ms320 ? "320ms" : "1280ms";
    }

private:
    constexpr std::int64_t pick(std::int64_t a, std::int64_t b, std::int64_t c) const noexcept {
        return case_ == ms160 ? a : case_ == ms320 ? b : c;
    }
    Case case_;
};

}  // namespace vocalith
