#pragma once
// The Paraformer model set: preprocessor, encoder, weight predictor and decoder in one of two
// precisions, and the token vocabulary, kept in "paraformer-large-zh" of the models folder.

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

namespace cases {
enum class ParaformerPrecision : std::uint8_t { fp16, int8 };
}

class ParaformerPrecision : public platform::RawEnum<ParaformerPrecision, cases::ParaformerPrecision, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::ParaformerPrecision;
    static constexpr std::array<std::string_view, 2> rawValues{"fp16", "int8"};
};

struct ParaformerModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> cifAlphas;
    std::shared_ptr<platform::ml::MLModel> decoder;
    TokenVocabulary vocabulary;

    static std::vector<std::string> requiredFiles(ParaformerPrecision precision);
    // Cache check, fetch when needed, load, and the cache's recovery when the load fails.
    static ParaformerModels downloadAndLoad(ParaformerPrecision precision = ParaformerPrecision::fp16,
                                            const DownloadProgressHandler& progressHandler = {});
    // A forced fetch replaces the folder only once the new set is complete.
    static std::filesystem::path download(ParaformerPrecision precision = ParaformerPrecision::fp16, bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});
    static ParaformerModels load(const std::filesystem::path& from, ParaformerPrecision precision = ParaformerPrecision::fp16);
    static bool modelsExist(const std::filesystem::path& at, ParaformerPrecision precision = ParaformerPrecision::fp16);
    static std::shared_ptr<platform::ml::MLModel> loadModel(const std::string& name, const std::filesystem::path& in,
                                                            const platform::ml::MLModelConfiguration& configuration);
};

}  // namespace vocalith
