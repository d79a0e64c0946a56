#pragma once
// A model set for a caller-described family of transducer recognizers built like the Parakeet
// sets: preprocessor, encoder, prediction network, optional joint network and a vocabulary.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// What a caller tells about its family; constant per family.
struct ParakeetLanguageModelConfig {
    std::int64_t blankId = 0;
    Repo repo = Repo::parakeetV3;
    std::string displayName;
    std::string loggerCategory;
    std::string preprocessorFileName;
    std::string encoderFileName;  // the 8-bit one when the family has two
    std::string decoderFileName;
    std::string vocabularyFileName;
    std::optional<std::string> jointFileName;
    bool hasFP32Encoder = false;
    std::optional<std::string> fp32EncoderFileName;
};

// Every operation works in the family's repository folder: the given folder's parent plus the
// repository's folder name. Bundles, vocabulary, presence checks and forced removal all use it,
// so a set never pairs models from one folder with a vocabulary from another.
struct ParakeetLanguageModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> joint;  // null when the family has none
    platform::ml::MLModelConfiguration configuration;
    std::map<std::int64_t, std::string> vocabulary;
    std::int64_t blankId = 0;

    using Family = ParakeetLanguageModelConfig;

    static platform::ml::MLModelConfiguration defaultConfiguration();
    static std::filesystem::path defaultCacheDirectory(const Family& family);
    static bool modelsExist(const Family& family, const std::filesystem::path& folder);
    static ParakeetLanguageModels load(const Family& family, const std::filesystem::path& folder, bool useInt8Encoder,
                                       const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                                       const DownloadProgressHandler& progressHandler = {});
    static std::filesystem::path download(const Family& family,
                                          const std::optional<std::filesystem::path>& folder = std::nullopt,
                                          bool useInt8Encoder = true, bool downloadBothEncoders = false,
                                          bool force = false, const DownloadProgressHandler& progressHandler = {});
    static ParakeetLanguageModels downloadAndLoad(
        const Family& family, const std::optional<std::filesystem::path>& folder = std::nullopt,
        bool useInt8Encoder = true, const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});
};

}  // namespace vocalith
