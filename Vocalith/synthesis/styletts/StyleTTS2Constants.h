#pragma once
// The numbers every StyleTTS2 component shares.

#include <array>
#include <cstdint>

namespace vocalith::StyleTTS2Constants {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t hopSamples = 300;
inline constexpr std::int64_t tailTrimSamples = 50;
inline constexpr std::int64_t defaultBertTokens = 57;
inline constexpr std::array<std::int64_t, 3> bucketTokenSizes = {64, 128, 256};
// The longest phoneme piece of one synthesis call: the largest bucket less the leading pad.
inline constexpr std::int64_t maxPhonemeChunkChars = bucketTokenSizes.back() - 1;

// The longest reference recording read: a style needs seconds of speech, and the mel of hours would
// cost gigabytes.
inline constexpr std::int64_t maxReferenceSeconds = 30;

inline constexpr std::int64_t melFilterSampleRate = 16000;
inline constexpr std::int64_t melNFFT = 2048;
inline constexpr std::int64_t melWinLength = 1200;
inline constexpr std::int64_t melHopLength = 300;
inline constexpr std::int64_t melNMels = 80;
inline constexpr float melLogEpsilon = 0.00001f;
inline constexpr float melLogMean = -4.0f;
inline constexpr float melLogStd = 4.0f;

inline constexpr std::int64_t diffusionSteps = 5;
inline constexpr double sigmaMin = 0.0001;
inline constexpr double sigmaMax = 3.0;
inline constexpr double rhoSchedule = 9.0;

inline constexpr float defaultAlpha = 0.3f;
inline constexpr float defaultBeta = 0.7f;
inline constexpr std::int64_t styleDim = 256;
inline constexpr std::int64_t refSplit = 128;
inline constexpr bool applyHifiganAsrShift = true;

}  // namespace vocalith::StyleTTS2Constants
