#pragma once
// The Nemotron 3 model set: the graph (monolithic, or split with the pre-encode projection done
// here), the learned silence embedding, and input arrays and output buffers made once and
// reused for every chunk. Loads from a folder or from the model cache, and runs one chunk against
// the speaker cache and FIFO of a streaming state.
//
// Copies share the arrays and options: a set must never run two chunks at once.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"
#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class ANEMemoryOptimizer;

struct Nemotron3Models {
    using MLMultiArray = platform::ml::MLMultiArray;

    struct Output {
        std::vector<float> predictions;         // N rows of numSpeakers
        std::vector<float> highResPredictions;  // N x upsampleFactor rows of numSpeakers
        std::vector<float> chunkEmbeddings;     // T rows of preEncoderDims
        int chunkLength = 0;                    // valid chunk rows, encoder frames
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
    };

    std::shared_ptr<platform::ml::MLModel> model;
    std::vector<float> silenceEmbedding;
    std::optional<std::vector<float>> preEncodeProjection;
    double compilationDuration = 0;
    std::shared_ptr<MLMultiArray> chunkArray;
    std::shared_ptr<MLMultiArray> chunkLengthArray;
    std::shared_ptr<MLMultiArray> spkcacheArray;
    std::shared_ptr<MLMultiArray> spkcacheLengthArray;
    std::shared_ptr<MLMultiArray> fifoArray;
    std::shared_ptr<MLMultiArray> fifoLengthArray;
    std::shared_ptr<MLMultiArray> packedArray;
    std::shared_ptr<MLMultiArray> attnBiasArray;
    std::shared_ptr<MLMultiArray> outputMaskArray;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer;
    std::shared_ptr<MLMultiArray> predsBacking;
    std::shared_ptr<MLMultiArray> hiresBacking;
    std::shared_ptr<MLMultiArray> embsBacking;
    std::shared_ptr<platform::ml::MLPredictionOptions> predictionOptions;

    // Allocates every array and output buffer for the configuration and the model. Refuses a
    // configuration with unusable sizes (Nemotron3Error::invalidState naming the field); an
    // allocation failure is the array creation's error.
    Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<platform::ml::MLModel> model,
                    std::vector<float> silenceEmbedding, std::optional<std::vector<float>> preEncodeProjection,
                    double compilationDuration);

    // `directory`/`modelFileName` (or its .mlpackage) and the side files of `directory`.
    static Nemotron3Models load(const Nemotron3Config& config, const std::filesystem::path& directory,
                                platform::ml::MLComputeUnits computeUnits);

    // A current, complete set in the cache (downloading what is missing), then loaded. A stale or
    // unmarked folder is replaced only by a complete download fetched beside it; the release
    // marker is written once the set has loaded.
    static Nemotron3Models loadFromHuggingFace(const Nemotron3Config& config,
                                               const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
                                               platform::ml::MLComputeUnits computeUnits =
                                                   platform::ml::MLComputeUnits::cpuOnly,
                                               const DownloadProgressHandler& progressHandler = {});

    // Monolithic graph: `chunk` is chunkMelFrames x melFeatures floats, `chunkLength` its valid
    // mel frames. Leaves the state unchanged.
    Output run(std::span<const float> chunk, int chunkLength, const Nemotron3StreamingState& state,
               const Nemotron3Config& config) const;
    // Split graph, same arguments.
    Output runSplit(std::span<const float> chunk, int chunkLength, const Nemotron3StreamingState& state,
                    const Nemotron3Config& config) const;

    // Whether predictions still write into the output buffers (false once they were rejected).
    bool usesOutputBackings() const { return !predictionOptions->outputBackings.empty(); }

    // Reads an output array back in logical row-major order whatever its strides; float16 is widened.
    static std::vector<float> readBack(const MLMultiArray& array);

private:
    std::shared_ptr<platform::ml::MLFeatureProvider> predict(const platform::ml::MLFeatureProvider& inputs) const;
    // Predicts and reads the outputs back, checked against the configuration's sizes.
    void predictAndRead(const platform::ml::MLFeatureProvider& inputs, std::chrono::steady_clock::time_point prepStart,
                        const Nemotron3Config& config, bool withEmbeddings, Output& output) const;
    std::shared_ptr<std::vector<float>> splitScratch_;  // the chunk as T x 1024, zero-padded
};

}  // namespace vocalith
