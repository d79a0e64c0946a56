/*
 * Holds the settings of the offline diarizer, derives window and step lengths in samples, and
 * checks the ranges. Construction and the withSpeakers variants accept any values; only validate()
 * rejects them, by throwing. The sample counts can therefore be asked of an unchecked
 * configuration, which is why their conversion to int handles NaN and huge products itself.
 */
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"

#include <cmath>
#include <limits>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

namespace {

// Truncation toward zero, saturated so that out-of-range products cannot overflow the Int.
int truncatedInt(double value) {
    // Converting NaN or an out-of-range double to int is undefined behaviour, so these cases
    // return before the cast. NaN becomes 0.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Both int limits are exact as doubles, so the comparisons are exact too. Values in between
    // lose their fraction: 2.9 gives 2 and -2.9 gives -2.
    if (value <= lo) return std::numeric_limits<int>::min();
    if (value >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

OfflineDiarizerConfig::OfflineDiarizerConfig(Segmentation segmentation, Embedding embedding, Clustering clustering,
                                             VBx vbx, PostProcessing postProcessing,
                                             ZeroVoteReembed zeroVoteReembed, Export exportSettings,
                                             bool exposeChunkEmbeddings)
    : segmentation(segmentation),
      embedding(embedding),
      clustering(clustering),
      vbx(vbx),
      postProcessing(postProcessing),
      zeroVoteReembed(zeroVoteReembed),
      exportSettings(std::move(exportSettings)),
      exposeChunkEmbeddings(exposeChunkEmbeddings) {}

// The groups are filled by position, so the values must follow the field order of each nested
// struct; swapping two fields of the same type would still compile. Settings without a flat
// parameter get fixed values here: no speaker counts, zero-vote re-embedding off and chunk
// embeddings not exposed.
OfflineDiarizerConfig::OfflineDiarizerConfig(const FlatParameters& f)
    : segmentation{f.windowDuration, f.sampleRate, f.segmentationMinDurationOn, f.segmentationMinDurationOff,
                   f.segmentationStepRatio, f.speechOnsetThreshold, f.speechOffsetThreshold},
      embedding{f.embeddingBatchSize, f.embeddingExcludeOverlap, f.minSegmentDuration, f.embeddingSkipStrategy},
      clustering{f.clusteringThreshold, f.Fa, f.Fb, std::nullopt, std::nullopt, std::nullopt, true},
      vbx{f.maxVBxIterations, f.convergenceTolerance},
      postProcessing{f.minGapDuration, f.exclusiveSegments},
      zeroVoteReembed{false, 0.4},
      exportSettings{f.embeddingExportPath},
      exposeChunkEmbeddings(false) {}

// A window of 10 s at 16000 Hz gives 160000 samples; a fractional product is cut, not rounded.
int OfflineDiarizerConfig::samplesPerWindow() const {
    return truncatedInt(segmentation.windowDurationSeconds * static_cast<double>(segmentation.sampleRate));
}

int OfflineDiarizerConfig::samplesPerStep() const {
    // Taken from the already truncated window: a ratio of 0.25 on 160000 samples gives 40000. The
    // result is at least 1, so code that advances by this step always moves forward.
    const int step = truncatedInt(segmentation.stepRatio * static_cast<double>(samplesPerWindow()));
    return step > 1 ? step : 1;
}

// Returns a changed copy and leaves this configuration alone. Both bounds are overwritten, so
// passing an empty one removes an earlier bound, and the exact count is cleared so that it cannot
// compete with the range.
OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<int> min, std::optional<int> max) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.minSpeakers = min;
    copy.clustering.maxSpeakers = max;
    copy.clustering.numSpeakers.reset();
    return copy;
}

// The counterpart for a known number of speakers: it clears the range, so whichever of the two
// variants is called last decides.
OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakersExactly(int count) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.numSpeakers = count;
    copy.clustering.minSpeakers.reset();
    copy.clustering.maxSpeakers.reset();
    return copy;
}

// Each condition is written so that a NaN fails it.
void OfflineDiarizerConfig::validate() const {
    // Only builds the error; each check throws it. The checks run in order, so a configuration
    // with several bad values reports just the first.
    auto invalid = [](std::string message) { return OfflineDiarizationError::invalidConfiguration(std::move(message)); };

    const double threshold = clustering.threshold;
    // For NaN both comparisons are false and the negation throws, whereas testing for threshold <=
    // 0 or threshold > 2 would let it through. 0 is rejected and 2 is accepted.
    if (!(threshold > 0 && threshold <= 2))
        throw invalid("clustering.threshold must be within (0, 2], got " + decimalText(threshold));
    if (!(clustering.warmStartFa > 0 && clustering.warmStartFb > 0))
        throw invalid("clustering warm-start Fa/Fb must be positive (Fa=" + decimalText(clustering.warmStartFa) +
                      ", Fb=" + decimalText(clustering.warmStartFb) + ")");
    if (!(segmentation.windowDurationSeconds > 0))
        throw invalid("segmentation.windowDurationSeconds must be positive, got " +
                      decimalText(segmentation.windowDurationSeconds));
    if (!(segmentation.sampleRate >= 1)) throw invalid("sampleRate must be positive");
    if (!(segmentation.stepRatio > 0 && segmentation.stepRatio <= 1))
        throw invalid("segmentation.stepRatio must be within (0, 1], got " + decimalText(segmentation.stepRatio));
    // Batch size failures use their own error case, so a caller can tell them from other bad
    // settings through errorCase().
    if (!(embedding.batchSize >= 1)) throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be > 0");
    if (!(embedding.batchSize <= 32))
        throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be <= 32 to fit PLDA batch limits");
    if (!(vbx.maxIterations >= 1))
        throw invalid("maxVBxIterations must be > 0, got " + std::to_string(vbx.maxIterations));
    if (!(vbx.convergenceTolerance > 0)) throw invalid("convergenceTolerance must be positive");
    // Unlike the window length, the minimum durations and the minimum gap checked from here on may
    // be 0.
    if (!(embedding.minSegmentDurationSeconds >= 0)) throw invalid("embedding.minSegmentDuration must be >= 0");
    if (!(postProcessing.minGapDurationSeconds >= 0)) throw invalid("minGapDuration must be >= 0");
    if (!(zeroVoteReembed.minDurationSeconds >= 0))
        throw invalid("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                      decimalText(zeroVoteReembed.minDurationSeconds));
    if (!(segmentation.minDurationOn >= 0)) throw invalid("segmentation.minDurationOn must be >= 0");
    if (!(segmentation.minDurationOff >= 0)) throw invalid("segmentation.minDurationOff must be >= 0");
    const float onset = segmentation.speechOnsetThreshold;
    const float offset = segmentation.speechOffsetThreshold;
    if (!(onset >= 0 && onset <= 1))
        throw invalid("speechOnsetThreshold must be within [0, 1], got " + decimalText(onset));
    // Depends on the onset check before it: with onset at most 1, the offset needs no upper limit
    // of its own. An onset of 0.5 admits an offset of 0.5 but not 0.6.
    if (!(offset >= 0 && offset <= onset))
        throw invalid("speechOffsetThreshold must be within [0, speechOnsetThreshold], got " + decimalText(offset));
}

}  // namespace vocalith
