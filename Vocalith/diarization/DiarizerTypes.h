#pragma once
// Configuration, model set, paths and audio check result of the chunked segmentation-and-embedding
// diarizer. Its behaviour lives with the diarizer; these are the values it builds and reads.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/MLModel.h"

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
    double compilationDuration = 0;  // seconds spent compiling and loading the two models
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
