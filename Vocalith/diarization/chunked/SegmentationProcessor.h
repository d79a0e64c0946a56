#pragma once
// The chunked diarizer's segmentation: runs the segmentation model on one zero-padded chunk of
// 16 kHz mono audio and decodes its per-frame powerset scores into activity flags (0 or 1) for
// three local speakers. Keeps no mutable state, so calls may run side by side.

#include <memory>
#include <span>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// [batch][frame][speaker]
using ChunkSegments = std::vector<std::vector<std::vector<float>>>;

struct SegmentationProcessor {
    AppLogger logger{"Segmentation"};
    ANEMemoryOptimizer memoryOptimizer;

    struct Output {
        ChunkSegments segments;
        std::shared_ptr<platform::ml::MLFeatureProvider> featureProvider;
    };

    // The first `chunkSize` samples (zero-padded) as "audio" [1, 1, chunkSize]; the output
    // "segments" [1, frames, classes] decoded frame by frame.
    Output getSegments(std::span<const float> audioChunk, const platform::ml::MLModel& segmentationModel,
                       std::int64_t chunkSize) const;
    // The same on an "audio" array the caller filled, so that a caller running chunk after chunk
    // can keep one input array instead of faulting in a fresh one per chunk.
    Output getSegments(std::shared_ptr<platform::ml::MLMultiArray> audio,
                       const platform::ml::MLModel& segmentationModel) const;

    // Each frame's best class (the lowest index on equal scores) as its set of active speakers:
    // none, {0}, {1}, {2}, {0,1}, {0,2}, {1,2}. A frame without scores stays silent.
    static ChunkSegments powersetConversion(const ChunkSegments& scores);
};

}  // namespace vocalith
