#pragma once
// The fixed numbers of the Inflect models and of synthesis.

#include <array>
#include <cstdint>

#include "Vocalith/synthesis/inflect/InflectVariant.h"

namespace vocalith::InflectConstants {

// Frame lengths with a synthesizer model, ascending.
inline constexpr std::array<std::int64_t, 8> frameBuckets = {256, 384, 512, 640, 768, 896, 1024, 2048};
inline constexpr std::int64_t maxFrames = 2048;
inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t hopLength = 256;  // output samples per frame
inline constexpr std::int64_t encoderTokens = 512;
inline constexpr std::int64_t maxPhonemeChunkChars = 240;
inline constexpr float defaultNoiseScale = 0.667f;
inline constexpr float defaultSpeed = 1.0f;
inline constexpr double edgeFadeMs = 5.0;  // 120 samples at 24 kHz

// The latent channel count C.
constexpr std::int64_t interChannels(InflectVariant variant) noexcept {
    return variant == InflectVariant::micro ? 192 : 128;
}

}  // namespace vocalith::InflectConstants
