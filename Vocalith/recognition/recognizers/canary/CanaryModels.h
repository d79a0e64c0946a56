#pragma once
// The Canary recognizer's fixed numbers and model set: preprocessor, encoder and decoder of one
// precision, projection and the token vocabulary, kept in "canary-1b-v2" of the models folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/CanaryPrecision.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace CanaryConfig {
inline constexpr std::int64_t sampleRate = 16000;
inline constexpr std::int64_t maxSamples = 240000;
inline constexpr double chunkOverlapSeconds = 3.0;
inline constexpr std::int64_t chunkOverlapSamples = 48000;
inline constexpr std::int64_t melDim = 128;
inline constexpr std::int64_t melFrames = 1501;
inline constexpr std::int64_t encoderHidden = 1024;
inline constexpr std::int64_t encoderFrames = 188;
inline constexpr std::int64_t maxDecoderSteps = 128;
inline constexpr std::int64_t vocabSize = 16384;
inline constexpr std::int64_t eosId = 3;
inline constexpr std::int64_t padId = 2;
inline constexpr std::int64_t bosId = 4;
inline constexpr std::array<std::int32_t, 10> promptEnTranscribePnc{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13};
}  // namespace CanaryConfig

struct CanaryModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> projection;
    std::shared_ptr<const Tokenizer> tokenizer;

    static std::vector<std::string> requiredFiles(CanaryPrecision precision);
    // Fetches what is missing, then loads; a failed load is thrown and the cache kept.
    static CanaryModels downloadAndLoad(CanaryPrecision precision = CanaryPrecision::int4,
                                        const DownloadProgressHandler& progressHandler = {});
    // A forced fetch replaces the folder only once the new set is complete.
    static std::filesystem::path download(CanaryPrecision precision = CanaryPrecision::int4, bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});
    static CanaryModels load(const std::filesystem::path& from, CanaryPrecision precision = CanaryPrecision::int4);
    // Every required file or folder exists (bundles are not looked into).
    static bool modelsExist(const std::filesystem::path& at, CanaryPrecision precision = CanaryPrecision::int4);
    static std::shared_ptr<platform::ml::MLModel> loadCanaryModel(const std::string& name, const std::filesystem::path& in,
                                                                  const platform::ml::MLModelConfiguration& configuration);
};

}  // namespace vocalith
