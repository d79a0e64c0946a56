#pragma once
// Binds the filterbank and embedding models, the PLDA transform and the configuration into the
// embedding stage of the offline diarizer: the model-facing operations (filterbank input and
// batched call with re-centring, weights input, embedding call, warm-up, span embedding) and the
// extraction run that turns segmentation chunks into timed embeddings with PLDA features.

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/diarization/offline/PLDATransform.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/concurrency/Channel.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class OfflineEmbeddingExtractor {
public:
    using ArrayPtr = std::shared_ptr<platform::ml::MLMultiArray>;

    // Reads the feature names and shapes from the models' descriptions. A model without one of
    // its required features is logged and refused with OfflineDiarizationError::processingFailed.
    OfflineEmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> fbankModel,
                              std::shared_ptr<platform::ml::MLModel> embeddingModel, PLDATransform pldaTransform,
                              OfflineDiarizerConfig config);

    // One filterbank input: the first min(elements, audioSampleCount, count) samples, zeros after.
    ArrayPtr makeFbankInput(const float* samples, std::int64_t count) const;
    // The filterbank model over all inputs in one batch call; outputs re-centred on the frames
    // that carry audio, in input order.
    std::vector<ArrayPtr> runFbankBatch(const std::vector<ArrayPtr>& inputs) const;
    ArrayPtr runFbank(const ArrayPtr& input) const;
    ArrayPtr makeWeightsInput(std::span<const float> weights) const;
    std::vector<float> runEmbedding(const ArrayPtr& fbankFeatures, const ArrayPtr& weights) const;
    void warmUp() const;
    // The embedding (without PLDA) of the audio between two times, every frame weighted 1; a span
    // shorter than the window is repeated to fill it.
    std::vector<float> embedSpan(const AudioSampleSource& audioSource, double start, double end) const;

    // The extraction run over the chunks the segmentation pushes into `chunks` (closed at the
    // end, or with the segmentation's error). Closing the channel early tells the producer to
    // stop. Throws OfflineDiarizationError, the source's, model's or channel's error, or
    // CancellationError.
    std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                  platform::Channel<SegmentationChunk>& chunks,
                                                  std::stop_token stop = {}) const;
    // The same over a finished segmentation.
    std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                  const SegmentationOutput& segmentation,
                                                  std::stop_token stop = {}) const;

    const std::vector<std::int64_t>& fbankInputShape() const noexcept { return fbankInputShape_; }
    const std::vector<std::int64_t>& weightInputShape() const noexcept { return weightInputShape_; }
    std::int64_t audioSampleCount() const noexcept { return audioSampleCount_; }
    std::int64_t weightFrameCount() const noexcept { return weightFrameCount_; }
    int modelBatchLimit() const noexcept { return modelBatchLimit_; }
    const PLDATransform& pldaTransform() const noexcept { return pldaTransform_; }

    static constexpr const char* fbankInputName = "audio";
    static constexpr const char* fbankOutputName = "fbank_features";
    static constexpr const char* fbankFeatureName = "fbank_features";
    static constexpr const char* weightInputName = "weights";
    static constexpr const char* embeddingOutputName = "embedding";

private:
    std::shared_ptr<platform::ml::MLModel> fbankModel_;
    std::shared_ptr<platform::ml::MLModel> embeddingModel_;
    PLDATransform pldaTransform_;
    OfflineDiarizerConfig config_;
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;  // the run's pooled mask matrices
    std::vector<std::int64_t> fbankInputShape_;
    std::vector<std::int64_t> weightInputShape_;
    std::int64_t audioSampleCount_ = 1;
    std::int64_t weightFrameCount_ = 1;
    int modelBatchLimit_ = 1;
};

}  // namespace vocalith
