#pragma once
// The loaded streaming Sortformer model with the six input arrays every call reuses: one chunk of
// log-mel frames with its contexts, the FIFO and the speaker cache, and their lengths. Loaded from
// a model source on disk (always compiled first) or from the model hub. No lock: calls on one set,
// or on copies of it (they share the arrays), must not overlap; the owning diarizer keeps them apart.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerConfig.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

struct SortformerModels {
    // The context sizes a model file declares in its creator-defined metadata.
    struct EmbeddedConfig {
        std::int64_t chunkLen = 0;
        std::int64_t chunkLeftContext = 0;
        std::int64_t chunkRightContext = 0;
        std::int64_t fifoLen = 0;
        std::int64_t spkcacheLen = 0;
        bool operator==(const EmbeddedConfig&) const = default;
    };

    struct MainModelOutput {
        std::vector<float> predictions;      // all elements of the predictions output, storage order
        std::vector<float> chunkEmbeddings;  // the chunk's pre-encoder embeddings
        int chunkLength = 0;                 // valid pre-encoder frames of the chunk
    };

    // Makes the six arrays, zero-filled. Throws DiarizerError::memoryAllocationFailed.
    SortformerModels(const SortformerConfig& config, std::shared_ptr<platform::ml::MLModel> main,
                     double compilationDuration);

    // Compiles the model source (whatever its extension), loads it with the given compute units or
    // the recommended ones, and removes the compiled copy once loaded.
    static SortformerModels load(const SortformerConfig& config, const std::filesystem::path& mainModelPath,
                                 std::optional<platform::ml::MLComputeUnits> computeUnits = std::nullopt);
    // The variant's bundle at the configuration's precision from the hub's "sortformer" folder,
    // under the recovery policy of the model cache.
    static SortformerModels loadFromHuggingFace(const SortformerConfig& config,
                                                const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
                                                std::optional<platform::ml::MLComputeUnits> computeUnits = std::nullopt,
                                                const DownloadProgressHandler& progressHandler = {});

    // CPU only for the large fp16 high-context heads on machines with less than 8 GiB, else all.
    // The units are only recorded here: every model runs on the CPU.
    static platform::ml::MLComputeUnits recommendedComputeUnits(const SortformerConfig& config);
    static platform::ml::MLComputeUnits recommendedComputeUnits(const SortformerConfig& config,
                                                                std::uint64_t physicalMemoryBytes);

    // One chunk through the model. Lists longer than their array are cut, shorter ones leave zeros.
    // Throws SortformerError::inferenceFailed for a missing or unusable output; the model's own
    // error passes unchanged.
    MainModelOutput runMainModel(std::span<const float> chunk, int chunkLength, std::span<const float> spkcache,
                                 int spkcacheLength, std::span<const float> fifo, int fifoLength,
                                 const SortformerConfig& config) const;

    std::optional<EmbeddedConfig> embeddedConfig() const;
    // The five sizes out of outside metadata; absent unless every key holds a decimal integer.
    static std::optional<EmbeddedConfig> parseEmbeddedConfig(
        const std::optional<std::map<std::string, std::string>>& creatorDefined);

    std::shared_ptr<platform::ml::MLModel> mainModel;
    double compilationDuration = 0;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer;
    std::shared_ptr<platform::ml::MLMultiArray> chunkArray;
    std::shared_ptr<platform::ml::MLMultiArray> chunkLengthArray;
    std::shared_ptr<platform::ml::MLMultiArray> fifoArray;
    std::shared_ptr<platform::ml::MLMultiArray> fifoLengthArray;
    std::shared_ptr<platform::ml::MLMultiArray> spkcacheArray;
    std::shared_ptr<platform::ml::MLMultiArray> spkcacheLengthArray;
};

namespace sortformer_detail {
double secondsSince(std::chrono::steady_clock::time_point start);
std::string twoDecimals(double seconds);  // "%.2f"
// Compiles a model source into a temporary folder, loads it and removes the copy.
std::shared_ptr<platform::ml::MLModel> compileAndLoad(const std::filesystem::path& source,
                                                      platform::ml::MLComputeUnits computeUnits);
// Copies `values` into a float32 array (cut to its size) and zeroes the rest.
void fillArray(platform::ml::MLMultiArray& array, std::span<const float> values);
}  // namespace sortformer_detail

}  // namespace vocalith
