#pragma once
// The Parakeet model sets: versions with their repositories, files and decoder settings, and the
// value that carries a loaded set.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// Token id to vocabulary piece.
using AsrVocabulary = std::unordered_map<int, std::string>;

namespace cases {
enum class AsrModelVersion : std::uint8_t { v2, v3, redux, ultra, vedori2, tdtCtc110m, tdtJa };
}

// Named, without raw values.
class AsrModelVersion : public platform::RawEnum<AsrModelVersion, cases::AsrModelVersion, 7> {
public:
    using RawEnum::RawEnum;
    using enum cases::AsrModelVersion;

    std::string_view caseName() const noexcept;  // "v2", "tdtCtc110m", ...
    Repo repo() const noexcept;
    bool isV3Family() const noexcept;
    std::int64_t decoderLayers() const noexcept;
    std::int64_t blankId() const noexcept;
    std::int64_t encoderHiddenSize() const noexcept;
    bool hasFusedEncoder() const noexcept;
    // The model name that the "requires macOS 15" message begins with, for the versions that had
    // that requirement on the original platform.
    std::optional<std::string_view> newerSystemModelName() const noexcept;
};

struct AsrModelFileNames {
    std::string encoder;
    std::string decoder;
    std::string joint;
    std::string vocabulary;
    bool operator==(const AsrModelFileNames&) const = default;
};

inline constexpr std::string_view preprocessorFileName = "Preprocessor.mlmodelc";
inline constexpr std::string_view ctcHeadFileName = "CtcHead.mlmodelc";

AsrModelFileNames modelFileNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);
std::set<std::string> requiredModelNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);

// The parent folder of `directory` with the version's local folder appended.
std::filesystem::path repositoryDirectory(const std::filesystem::path& directory, AsrModelVersion version);

struct AsrModels {
    std::shared_ptr<platform::ml::MLModel> encoder;  // null for a fused set
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> joint;
    std::shared_ptr<platform::ml::MLModel> ctcHead;  // null unless found
    platform::ml::MLModelConfiguration configuration;
    AsrVocabulary vocabulary;
    AsrModelVersion version = AsrModelVersion::v3;

    bool usesSplitFrontend() const noexcept { return version != AsrModelVersion::tdtCtc110m; }

    // The v2 set, whatever version a caller works with.
    static const std::set<std::string>& requiredModelNames();
    // cpuAndNeuralEngine, low-precision accumulation allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();
    // cpuOnly when the environment has "CI", else cpuAndNeuralEngine.
    static platform::ml::MLModelConfiguration optimizedConfiguration(bool enableFP16 = true);
    static platform::ml::MLPredictionOptions optimizedPredictionOptions() { return {}; }
    static std::filesystem::path defaultCacheDirectory(AsrModelVersion version);

    // Loads the set through the model cache, which fetches what is missing and repairs a broken
    // cache once. Bundles and vocabulary come from the version's repository folder beside `folder`.
    static AsrModels load(const std::filesystem::path& folder,
                          const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                          AsrModelVersion version = AsrModelVersion::v3,
                          ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
                          std::optional<platform::ml::MLComputeUnits> encoderComputeUnits = std::nullopt,
                          const DownloadProgressHandler& progressHandler = {});
    static AsrModels loadFromCache(const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                                   AsrModelVersion version = AsrModelVersion::v3,
                                   std::optional<platform::ml::MLComputeUnits> encoderComputeUnits = std::nullopt,
                                   const DownloadProgressHandler& progressHandler = {});
    static AsrModels loadWithAutoRecovery(
        const std::optional<std::filesystem::path>& folder = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        std::optional<platform::ml::MLComputeUnits> encoderComputeUnits = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});
    // Reads a complete set from `folder` itself, without the network.
    static AsrModels loadLocal(const std::filesystem::path& folder, AsrModelVersion version = AsrModelVersion::v3,
                               const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                               ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
                               std::optional<platform::ml::MLComputeUnits> encoderComputeUnits = std::nullopt);
    // The array form (index is the id) or the object form (decimal id to piece).
    static AsrVocabulary loadVocabulary(const std::filesystem::path& file);

    // Fetches the set into the repository folder beside `folder` (default: the version's cache
    // folder) and returns `folder`. `force` removes that repository folder first, and only when it
    // lies in the models directory or in the root the caller named.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& folder = std::nullopt,
                                          bool force = false, AsrModelVersion version = AsrModelVersion::v3,
                                          ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
                                          const DownloadProgressHandler& progressHandler = {});
    static AsrModels downloadAndLoad(const std::optional<std::filesystem::path>& folder = std::nullopt,
                                     const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                                     AsrModelVersion version = AsrModelVersion::v3,
                                     ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
                                     std::optional<platform::ml::MLComputeUnits> encoderComputeUnits = std::nullopt,
                                     const DownloadProgressHandler& progressHandler = {});
    static bool modelsExist(const std::filesystem::path& folder, AsrModelVersion version,
                            ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8);
    // The version is the first whose folder name occurs in the path (v3 when none does).
    static bool modelsExist(const std::filesystem::path& folder);
    // Whether every bundle of the set in its default folder loads; any failure answers false.
    static bool isModelValid(AsrModelVersion version,
                             ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8);
};

// The compute units' name in the log; "unknown(<n>)" for any other value.
std::string computeUnitsLogName(platform::ml::MLComputeUnits units);

}  // namespace vocalith
