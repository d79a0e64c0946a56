#pragma once
// Turns the segmentation model's per-frame powerset scores (one class per set of local speakers
// active together, the empty set included) into normalised log-probabilities and hard activity
// over three local speaker slots, and keeps statistics over a whole segmentation run.

#include <array>
#include <span>
#include <vector>

#include "Vocalith/diarization/offline/FrameTable.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

// Class index → the local speaker slots active together.
using PowersetTable = std::vector<std::vector<int>>;

// The eight-class table: none, {0}, {1}, {2}, {0,1}, {0,2}, {1,2}, {0,1,2}.
const PowersetTable& defaultPowerset();

// Every speaker-weight row has this many values; higher slot numbers in a table are ignored.
inline constexpr int speakerSlotCount = 3;

inline constexpr std::array<float, 9> winningProbabilityThresholds = {0.5f,  0.7f,  0.8f,   0.9f,  0.95f,
                                                                      0.98f, 0.99f, 0.995f, 0.999f};

// Statistics of one segmentation run.
struct SegmentationDecodeStats {
    explicit SegmentationDecodeStats(std::size_t tableSize = 8)
        : classCounts(tableSize, 0), classProbabilitySums(tableSize, 0.0f) {}

    std::vector<int> classCounts;             // frames whose best class is the entry
    std::vector<float> classProbabilitySums;  // per entry, its probability summed over frames
    int maskSpeechFrames = 0;                 // frames whose speech probability reaches the onset
    int winningCount = 0;                     // frames decoded to at least one active slot
    double winningProbabilitySum = 0;
    float winningMin = 1.0f;
    float winningMax = 0.0f;
    std::array<int, winningProbabilityThresholds.size()> winningHistogram{};
    double emptyProbabilitySum = 0;  // over the frames counted in winningCount
};

struct DecodedPowersetChunk {
    FrameTable logProbs;        // frames × classes
    FrameTable speakerWeights;  // frames × speakerSlotCount, each 0 or 1
};

// Decodes one window: `scores` holds frameCount rows of classCount values, row-major. Scores may
// be -inf (a class the model rules out) but not NaN or +inf, and every row needs a finite
// maximum: such rows throw OfflineDiarizationError::processingFailed rather than become silence.
DecodedPowersetChunk decodePowersetChunk(std::span<const float> scores, int frameCount, int classCount,
                                         const PowersetTable& powerset, float speechOnsetThreshold,
                                         SegmentationDecodeStats& stats);

// Logs an error when the model scores more classes than the table has.
void logPowersetClassCountCheck(const AppLogger& logger, int classCount, const PowersetTable& powerset);

// Logs, for chunk 0, how many frames of each slot reach the onset threshold.
void logFirstChunkSpeakerCounts(const AppLogger& logger, const FrameTable& speakerWeights,
                                float speechOnsetThreshold);

// Writes the run's summary lines at debug level.
void logSegmentationSummary(const AppLogger& logger, const SegmentationDecodeStats& stats, int chunkCount,
                            int framesPerChunk, double frameDuration);

}  // namespace vocalith
