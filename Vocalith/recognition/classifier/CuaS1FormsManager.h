#pragma once
// The option-scoring classifier: a model that reads a context and up to 32 option texts as raw
// UTF-8 bytes and scores every option. Every model is checked against the inputs and outputs the
// code relies on before use. Calls into one manager run one at a time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct CuaS1FormsResult {
    std::int64_t selectedIndex = 0;
    std::string selectedOption;
    std::vector<float> probabilities;     // from the live logits
    std::vector<float> rawProbabilities;  // the model's own, for the options given
    std::vector<float> logits;
    bool contextWasTruncated = false;
    std::vector<std::int64_t> truncatedOptionIndices;
    bool operator==(const CuaS1FormsResult&) const = default;
};

class CuaS1FormsManager {
public:
    static constexpr std::int64_t contextByteLimit = 224;
    static constexpr std::int64_t optionByteLimit = 96;
    static constexpr std::int64_t maximumOptions = 32;
    static constexpr std::string_view modelFileName = "cua_s1_forms_fp16_options32.mlmodelc";

    // Byte tokens (byte + 1; 0 empty) in the model's layout.
    struct EncodedInputs {
        std::array<std::int32_t, contextByteLimit> contextIds{};
        std::array<std::int32_t, maximumOptions * optionByteLimit> optionIds{};
        std::array<std::int32_t, maximumOptions> optionMask{};
        bool contextWasTruncated = false;
        std::vector<std::int64_t> truncatedOptionIndices;
    };

    // What the two outputs give for n options, checked.
    struct Scores {
        std::int64_t selectedIndex = 0;
        std::vector<float> probabilities;
        std::vector<float> rawProbabilities;
        std::vector<float> logits;
    };

    // Throws CuaS1FormsError.invalidModel when the model breaks the contract.
    explicit CuaS1FormsManager(std::shared_ptr<platform::ml::MLModel> model);

    // From the model cache (the models folder when none is given), downloading the repository
    // when needed, with the cache's recovery policy.
    static std::unique_ptr<CuaS1FormsManager> load(const std::optional<std::filesystem::path>& cacheDirectory,
                                                   platform::ml::MLComputeUnits computeUnits,
                                                   const DownloadProgressHandler& progressHandler = {});
    // From a compiled bundle (".mlmodelc") or a model package (".mlpackage"), given as a path or a
    // "file://" URL. A package is compiled into a temporary folder that is gone once loaded.
    static std::unique_ptr<CuaS1FormsManager> loadFrom(std::string_view location, platform::ml::MLComputeUnits computeUnits);

    // Throws platform::CancellationError when `stop` is requested before any work; CuaS1FormsError
    // for inputs and outputs outside the contract; the model's error as it is.
    CuaS1FormsResult score(std::string_view context, const std::vector<std::string>& options,
                           std::stop_token stop = {}) const;

    static EncodedInputs encodeInputs(std::string_view context, const std::vector<std::string>& options);
    // The 32 logits and 32 probabilities checked and turned into n probabilities.
    static Scores checkedScores(std::span<const float> logits, std::span<const float> probabilities, std::int64_t n);

    const platform::ml::MLModel& model() const noexcept { return *model_; }

private:
    std::shared_ptr<platform::ml::MLModel> model_;
    mutable std::mutex mutex_;
};

}  // namespace vocalith
