#pragma once
// The fixed numbers PocketTTS runs on, and the voice cloner's, so that all of them stand in one place.

#include <string_view>

namespace vocalith {

namespace PocketTtsConstants {
inline constexpr int audioSampleRate = 24000;
inline constexpr int samplesPerFrame = 1920;
inline constexpr int latentDim = 32;
inline constexpr int transformerDim = 1024;
inline constexpr int embeddingDim = 1024;
inline constexpr int vocabSize = 4001;
inline constexpr int numLsdSteps = 8;
inline constexpr int kvCacheMaxLen = 512;
inline constexpr int condPrefillMaxTokens = 256;
inline constexpr int maxTokensPerChunk = 512;
inline constexpr int preferredTokensPerChunk = 50;
inline constexpr float temperature = 0.7f;
// A step ends the speech when its logit is strictly greater.
inline constexpr float eosThreshold = -4.0f;
inline constexpr int extraFramesAfterDetection = 2;
inline constexpr int shortTextWordThreshold = 5;
inline constexpr int shortTextPadFrames = 3;
inline constexpr int longTextExtraFrames = 1;
inline constexpr int voicePromptLength = 125;
inline constexpr std::string_view defaultVoice = "alba";
inline constexpr std::string_view defaultModelsSubdirectory = "Models";

}  // namespace PocketTtsConstants

namespace PocketTtsVoiceCloner {
inline constexpr int sampleRate = 24000;
inline constexpr int frameSize = 1920;
inline constexpr int encoderInputSamples = 240000;
inline constexpr int maxVoiceFrames = 125;
inline constexpr double minDurationSeconds = 1.0;
inline constexpr double maxDurationSeconds = 10.0;
}  // namespace PocketTtsVoiceCloner

}  // namespace vocalith
