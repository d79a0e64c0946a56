/*
 * Moves the results of the diarizer's stages into value records and derives the few figures that
 * are not passed in directly. An embedding gets its place in time from its frame mask, and the
 * clustering outcome works out its cluster counts on request from pi and gamma. The records own
 * the vectors moved into them; only the audio source is held through a shared pointer.
 */
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"

#include <set>

namespace vocalith {

SegmentationOutput::SegmentationOutput(std::vector<FrameTable> logProbs, std::vector<FrameTable> speakerWeights,
                                       int numChunks,
                                       int numFrames, int numSpeakers, std::vector<double> chunkOffsets,
                                       double frameDuration)
    : logProbs_(std::move(logProbs)),
      speakerWeights_(std::move(speakerWeights)),
      numChunks_(numChunks),
      numFrames_(numFrames),
      numSpeakers_(numSpeakers),
      chunkOffsets_(std::move(chunkOffsets)),
      frameDuration_(frameDuration) {}

SegmentationChunk::SegmentationChunk(int chunkIndex, double chunkOffsetSeconds, double frameDuration,
                                     FrameTable logProbs, FrameTable speakerWeights)
    : chunkIndex_(chunkIndex),
      chunkOffsetSeconds_(chunkOffsetSeconds),
      frameDuration_(frameDuration),
      logProbs_(std::move(logProbs)),
      speakerWeights_(std::move(speakerWeights)) {}

TimedEmbedding::TimedEmbedding(int chunkIndex, int speakerIndex, int startFrame, int endFrame,
                               std::vector<float> frameWeights, double startTime, double endTime,
                               std::vector<float> embedding256, std::vector<double> rho128)
    : chunkIndex_(chunkIndex),
      speakerIndex_(speakerIndex),
      startFrame_(startFrame),
      endFrame_(endFrame),
      frameWeights_(std::move(frameWeights)),
      startTime_(startTime),
      endTime_(endTime),
      embedding256_(std::move(embedding256)),
      rho128_(std::move(rho128)) {}

// Scans the mask once, keeping the first and the latest active frame, so silent frames between
// them stay inside the span. With offset 10 s, frames of 0.5 s and weights {0, 0.5, 0, 0.2, 0},
// the frames are 1 and 3 and the times 10.5 s and 12.0 s.
TimedEmbedding TimedEmbedding::fromMask(int chunkIndex, int speakerIndex, std::vector<float> frameWeights,
                                        double chunkOffsetSeconds, double frameDuration,
                                        std::vector<float> embedding256, std::vector<double> rho128) {
    constexpr float activeWeight = 0.001f;
    int first = -1;
    int last = -1;
    for (std::size_t f = 0; f < frameWeights.size(); ++f) {
        if (frameWeights[f] > activeWeight) {
            if (first < 0) first = static_cast<int>(f);
            last = static_cast<int>(f);
        }
    }
    // A mask with no active frame still gets a span one frame long at the chunk's start, not an
    // empty or negative one.
    if (first < 0) first = last = 0;
    const double startTime = chunkOffsetSeconds + frameDuration * first;
    // The last frame is inclusive, so its end is the start of the frame after it.
    const double endTime = chunkOffsetSeconds + frameDuration * (last + 1);
    return TimedEmbedding(chunkIndex, speakerIndex, first, last, std::move(frameWeights), startTime, endTime,
                          std::move(embedding256), std::move(rho128));
}

VBxOutput::VBxOutput(std::vector<std::vector<double>> gamma, std::vector<double> pi,
                     std::vector<std::vector<int>> hardClusters, std::vector<std::vector<double>> centroids,
                     int numClusters, std::vector<double> elbos, bool wasAdjusted,
                     std::optional<int> originalClusterCount)
    : gamma_(std::move(gamma)),
      pi_(std::move(pi)),
      hardClusters_(std::move(hardClusters)),
      centroids_(std::move(centroids)),
      numClusters_(numClusters),
      elbos_(std::move(elbos)),
      wasAdjusted_(wasAdjusted),
      originalClusterCount_(originalClusterCount) {}

// The fallback to numClusters applies only when pi is empty; a filled pi whose weights are all at
// or below the threshold gives 0.
int VBxOutput::activeClusterCount() const noexcept {
    if (pi_.empty()) return numClusters_;
    int count = 0;
    for (double w : pi_)
        if (w > activeClusterEpsilon) ++count;
    return count;
}

// Takes the largest entry of each row and counts the distinct columns. Rows {0.2, 0.8}, {0.6, 0.4}
// and {0.1, 0.9} pick columns 1, 0 and 1, which gives 2 clusters.
int VBxOutput::assignedClusterCount() const {
    std::set<std::size_t> assigned;
    for (const auto& row : gamma_) {
        if (row.empty()) continue;
        std::size_t best = 0;
        for (std::size_t k = 1; k < row.size(); ++k)
            if (row[k] > row[best]) best = k;
        assigned.insert(best);
    }
    return assigned.empty() ? activeClusterCount() : static_cast<int>(assigned.size());
}

// The four durations are stored as given; the wall time is not derived from the other three, so no
// sum is implied.
PreparedDiarization::PreparedDiarization(std::shared_ptr<AudioSampleSource> audioSource,
                                         SegmentationOutput segmentation, std::vector<TimedEmbedding> timedEmbeddings,
                                         double audioLoadingSeconds, double segmentationSeconds,
                                         double embeddingExtractionSeconds, double prepareWallSeconds)
    : audioSource_(std::move(audioSource)),
      segmentation_(std::move(segmentation)),
      timedEmbeddings_(std::move(timedEmbeddings)),
      audioLoadingSeconds_(audioLoadingSeconds),
      segmentationSeconds_(segmentationSeconds),
      embeddingExtractionSeconds_(embeddingExtractionSeconds),
      prepareWallSeconds_(prepareWallSeconds) {}

}  // namespace vocalith
