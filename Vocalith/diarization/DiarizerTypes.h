#pragma once
// Configuration, model set, paths and audio check result of the chunked segmentation-and-embedding
// diarizer. Its behaviour lives with the diarizer; these are the values it builds and reads.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

struct DiarizerConfig {
    float clusteringThreshold = 0.7f;
    float minSpeechDuration = 1.0f;           // seconds
    float minEmbeddingUpdateDuration = 2.0f;  // seconds of speech before a speaker's embedding is updated
    float minSilenceGap = 0.5f;               // seconds
    int numClusters = -1;                     // a fixed number of speakers; -1 leaves it open
    float minActiveFramesCount = 10.0f;
    bool debugMode = false;
    float chunkDuration = 10.0f;  // seconds
    float chunkOverlap = 0.0f;    // seconds

    static DiarizerConfig defaultConfig() { return {}; }
    bool operator==(const DiarizerConfig&) const = default;
};

// The chunked diarizer's loaded models; copies share the model objects.
struct DiarizerModels {
    std::shared_ptr<platform::ml::MLModel> segmentationModel;
    std::shared_ptr<platform::ml::MLModel> embeddingModel;
    double compilationDuration = 0;  // seconds to have both at hand, downloads and repair included

    // "pyannote_segmentation.mlmodelc" and "wespeaker_v2.mlmodelc".
    static const std::set<std::string>& requiredModelNames();
    // The models folder followed by "speaker-diarization".
    static std::filesystem::path defaultModelsDirectory();
    // Without a configuration: low-precision GPU accumulation allowed, the CPU and Neural Engine
    // when "CI" is in the environment, else all units (every unit runs on the CPU here).
    static platform::ml::MLModelConfiguration defaultConfiguration();

    // The three load the pair from the cache beside `folder` (its parent is the models folder and
    // its last component is not used; the default folder when none), downloading what is missing
    // and repairing the cache once when a load fails for a reason the cache can cure.
    static DiarizerModels download(const std::optional<std::filesystem::path>& to = std::nullopt,
                                   const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                                   const DownloadProgressHandler& progressHandler = {});
    static DiarizerModels downloadIfNeeded(
        const std::optional<std::filesystem::path>& to = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});
    static DiarizerModels load(const std::optional<std::filesystem::path>& from = std::nullopt,
                               const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                               const DownloadProgressHandler& progressHandler = {});
    // Two compiled model folders, loaded as they are (no cache, no repair); the loader's error
    // is thrown unchanged.
    static DiarizerModels load(const std::filesystem::path& localSegmentationModel,
                               const std::filesystem::path& localEmbeddingModel,
                               const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt);
};

// Name space of the chunked diarizer; it has no values.
struct CoreMLDiarizer {
    CoreMLDiarizer() = delete;
};

// Compiled model folders.
struct ModelPaths {
    std::filesystem::path segmentationPath;
    std::filesystem::path embeddingPath;
    bool operator==(const ModelPaths&) const = default;
};

// The outcome of the chunked diarizer's check of input audio; issues in the order found.
struct AudioValidationResult {
    bool isValid = false;
    float durationSeconds = 0;
    std::vector<std::string> issues;
    bool operator==(const AudioValidationResult&) const = default;
};

}  // namespace vocalith
