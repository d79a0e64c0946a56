#pragma once
// Runs the speaker-embedding model over one 10 s window of 16 kHz audio once per activity mask
// and returns one 256-value embedding (not normalised) per mask. Used by one thread at a time.

#include <memory>
#include <span>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class EmbeddingExtractor {
public:
    static constexpr std::int64_t windowSamples = 160000;
    static constexpr std::int64_t embeddingSize = 256;

    explicit EmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> embeddingModel);

    // Masks weight the segmentation frames of the window (F = the first mask's length). Audio
    // shorter than a window is repeated to fill it, and each mask's first frames in proportion are
    // repeated with it. A mask below `minActivityThreshold` gives 256 zeros without running the
    // model. Throws DiarizerError::processingFailed for a non-empty mask shorter than F or an
    // "embedding" output of fewer than 256 values, memoryAllocationFailed when the inputs cannot
    // be allocated, and the model's error unchanged.
    std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio, const std::vector<std::vector<float>>& masks,
                                                  float minActivityThreshold);

    const std::shared_ptr<platform::ml::MLModel>& wespeakerModel() const noexcept { return wespeakerModel_; }

private:
    std::shared_ptr<platform::ml::MLModel> wespeakerModel_;
    AppLogger logger_{"EmbeddingExtractor"};
    ANEMemoryOptimizer memoryOptimizer_;
    // Model inputs kept between calls; the waveform's first `waveformWritten_` values may be nonzero.
    std::shared_ptr<platform::ml::MLMultiArray> waveform_, mask_;
    std::int64_t waveformWritten_ = 0;
};

}  // namespace vocalith
