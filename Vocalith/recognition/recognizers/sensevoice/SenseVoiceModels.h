#pragma once
// The SenseVoice recognizer's fixed numbers and model set: a preprocessor and one CTC encoder in
// one of three precisions, and the token vocabulary, kept in "sensevoice-small" of the models folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace SenseVoiceConfig {
inline constexpr std::int64_t featureDim = 560;
inline constexpr std::array<std::int64_t, 5> buckets{128, 256, 512, 1024, 1800};
inline constexpr std::int64_t numQueryTokens = 4;
inline constexpr std::int64_t blankId = 0;
inline constexpr std::int32_t defaultLanguage = 0;
inline constexpr std::int32_t defaultTextNorm = 15;
inline constexpr std::int64_t sampleRate = 16000;
inline constexpr float waveformScale = 32768.0f;
inline constexpr std::int64_t maxFrames = 1800;

// The first bucket of at least `frames`; 1800 above them all.
std::int64_t pickBucket(std::int64_t frames);
}  // namespace SenseVoiceConfig

namespace cases {
enum class SenseVoiceEncoderPrecision : std::uint8_t { fp16, int8, fp32 };
}

class SenseVoiceEncoderPrecision
    : public platform::RawEnum<SenseVoiceEncoderPrecision, cases::SenseVoiceEncoderPrecision, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::SenseVoiceEncoderPrecision;
    static constexpr std::array<std::string_view, 3> rawValues{"fp16", "int8", "fp32"};
};

struct SenseVoiceModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> encoder;
    TokenVocabulary vocabulary;

    static SenseVoiceModels downloadAndLoad(SenseVoiceEncoderPrecision precision = SenseVoiceEncoderPrecision::int8,
                                            const DownloadProgressHandler& progressHandler = {});
    // A forced fetch replaces the folder only once the new set is complete.
    static std::filesystem::path download(SenseVoiceEncoderPrecision precision = SenseVoiceEncoderPrecision::int8,
                                          bool force = false, const DownloadProgressHandler& progressHandler = {});
    static SenseVoiceModels load(const std::filesystem::path& from,
                                 SenseVoiceEncoderPrecision precision = SenseVoiceEncoderPrecision::int8);
    static bool modelsExist(const std::filesystem::path& at,
                            SenseVoiceEncoderPrecision precision = SenseVoiceEncoderPrecision::int8);
    static std::vector<std::string> requiredFiles(SenseVoiceEncoderPrecision precision);
    static std::shared_ptr<platform::ml::MLModel> loadModel(const std::string& name, const std::filesystem::path& in,
                                                            const platform::ml::MLModelConfiguration& configuration);
};

}  // namespace vocalith
