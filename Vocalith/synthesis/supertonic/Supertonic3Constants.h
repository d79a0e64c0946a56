/*
 * Compile-time sizes, limits and language codes, with two membership tests on the codes. The first
 * four sizes are only the starting values of Supertonic3Config, which a decoded "tts.json"
 * replaces.
 */
#pragma once
// The fixed values every Supertonic-3 component shares.

#include <array>
#include <cstdint>
#include <string_view>

namespace vocalith::Supertonic3Constants {

inline constexpr std::int64_t sampleRate = 44100;
inline constexpr std::int64_t baseChunkSize = 512;
// With the defaults a latent frame spans 512 × 6 = 3072 samples, about 70 ms at 44100 Hz, and has
// 24 × 6 = 144 channels.
inline constexpr std::int64_t chunkCompressFactor = 6;
inline constexpr std::int64_t latentDim = 24;
inline constexpr std::int64_t ttlStyleTokens = 50;
inline constexpr std::int64_t ttlStyleDim = 256;
inline constexpr std::int64_t dpStyleTokens = 8;
inline constexpr std::int64_t dpStyleDim = 16;
inline constexpr std::int64_t textEmbDim = 256;
inline constexpr std::int64_t textTFixed = 128;
inline constexpr std::int64_t defaultTotalSteps = 8;
inline constexpr float defaultSpeed = 1.05f;
inline constexpr float defaultSilenceDuration = 0.05f;
inline constexpr std::int64_t maxChunkLengthLatin = 70;
inline constexpr std::int64_t maxChunkLengthCJK = 57;

// The array size is written out: an extra code without a larger size fails to compile, while a
// missing one leaves an empty entry that "" would match.
inline constexpr std::array<std::string_view, 32> availableLanguages{
    "en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hi", "hr", "hu",
    "id", "it", "lt", "lv", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"};
inline constexpr std::array<std::string_view, 2> cjkLanguages{"ko", "ja"};

// Exact, case-sensitive membership.
constexpr bool isAvailableLanguage(std::string_view code) {
    for (auto c : availableLanguages)
        if (c == code) return true;
    return false;
}
// Compares both entries by index, so a code added to cjkLanguages must be added here too.
constexpr bool isCJKLanguage(std::string_view code) { return code == cjkLanguages[0] || code == cjkLanguages[1]; }

}  // namespace vocalith::Supertonic3Constants
