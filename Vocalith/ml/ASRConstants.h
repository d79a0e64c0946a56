#pragma once
// Front-end constants of the batch recognizer that several components read.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vocalith::ASRConstants {

inline constexpr int sampleRate = 16000;
inline constexpr double maxDurationSeconds = 15.0;
inline constexpr int maxModelSamples = 240000;  // 15 s at 16 kHz
inline constexpr double minimumAudioDurationSeconds = 0.3;
inline constexpr int melHopSize = 160;
inline constexpr int encoderSubsampling = 8;
inline constexpr int samplesPerEncoderFrame = 1280;  // 160 x 8
inline constexpr double secondsPerEncoderFrame = 0.08;
inline constexpr int encoderHiddenSize = 1024;
inline constexpr int decoderHiddenSize = 640;
inline constexpr int standardOverlapFrames = 25;
inline constexpr int duplicateFrameTolerance = 25;
inline constexpr float minConfidence = 0.1f;
inline constexpr float maxConfidence = 1.0f;
inline constexpr double highWERThreshold = 0.15;
inline constexpr std::string_view sentencePieceWordBoundary = "\u2581";
inline constexpr std::array<int, 3> punctuationTokens = {7883, 7956, 8020};
// ".", "?", "!", and the ideographic and full-width forms.
const std::set<std::string>& sentenceFinalPunctuation();

// Encoder frames for a sample count: ceil(samples / 1280).
int calculateEncoderFrames(std::int64_t samples);
// sampleRate x 0.3, truncated: 4800 at 16 kHz.
int minimumRequiredSamples(int sampleRate);
// Token ids whose text, less one leading word-boundary mark (or else one leading blank), is
// sentence-final punctuation.
std::set<int> punctuationTokenIds(const std::unordered_map<int, std::string>& vocabulary);

}  // namespace vocalith::ASRConstants
