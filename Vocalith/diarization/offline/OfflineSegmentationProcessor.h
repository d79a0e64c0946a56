#pragma once
// The first stage of an offline diarization: overlapping windows of the recording through the
// segmentation model, 32 at a time, each decoded into per-frame log-probabilities and hard
// activity of three local speaker slots, handed on chunk by chunk as soon as it is decoded.

#include <functional>
#include <stop_token>
#include <string_view>

#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/diarization/offline/PowersetDecoding.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class OfflineSegmentationProcessor {
public:
    // Gets every decoded chunk in order; returning true asks for no further chunks (segmentation
    // itself goes on and its output stays complete).
    using ChunkHandler = std::function<bool(SegmentationChunk)>;

    static constexpr int maxWindowsPerBatch = 32;

    OfflineSegmentationProcessor();

    // Throws OfflineDiarizationError: noSpeechDetected for an empty source, processingFailed for
    // an output the processor cannot read (no multi-array, a rank other than 2 or 3, fewer windows
    // than the batch sent, another data type or layout); CancellationError before each batch and
    // prediction; the model's error.
    SegmentationOutput process(const AudioSampleSource& audioSource, const platform::ml::MLModel& segmentationModel,
                               const OfflineDiarizerConfig& config, const ChunkHandler& chunkHandler = {},
                               std::stop_token stop = {});

private:
    void warmUp(int chunkSize, const platform::ml::MLModel& segmentationModel);

    AppLogger logger_;
    ANEMemoryOptimizer memoryOptimizer_;
    PowersetTable powerset_;
};

// "[Profiling] " + message + line feed on standard error.
void writeProfilingLog(std::string_view message);

}  // namespace vocalith
