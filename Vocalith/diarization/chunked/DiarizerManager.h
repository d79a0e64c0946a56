#pragma once
// Diarizes audio chunk by chunk: segmentation finds up to three local speakers per chunk, the
// embedding model gives each a voice print, and the speaker registry decides who they are, so a
// voice keeps its id across chunks and across calls (pass each piece's start as `atTime`).
//
// Not synchronised: one thread at a time per instance (the registry, the chunk buffer and the
// extractor's arrays belong to all calls on it). Separate instances are independent.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/DiarizerTypes.h"
#include "Vocalith/diarization/chunked/EmbeddingExtractor.h"
#include "Vocalith/diarization/chunked/SegmentationProcessor.h"
#include "Vocalith/diarization/speakers/SpeakerManager.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"

namespace vocalith {

class DiarizerManager {
public:
    static constexpr int modelSampleRate = 16000;
    static constexpr std::int64_t windowSamples = 160000;  // the segmentation model's input
    static constexpr double frameSeconds = 0.016875;        // one segmentation frame (270 samples)

    using ProgressHandler = std::function<void(double)>;

    explicit DiarizerManager(DiarizerConfig config = DiarizerConfig::defaultConfig());

    void initialize(DiarizerModels models);
    void cleanup();
    bool isAvailable() const noexcept { return models_.has_value(); }
    std::shared_ptr<platform::ml::MLModel> segmentationModel() const;

    bool validateEmbedding(std::span<const float> embedding) const;
    AudioValidationResult validateAudio(std::span<const float> samples) const;
    // Adds the speakers whose ids the registry does not hold yet.
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

    // One embedding (not normalised) for a whole excerpt of 16 kHz audio; the registry is not
    // touched.
    std::vector<float> extractSpeakerEmbedding(std::span<const float> audio);

    // Audio at any positive rate is brought to 16 kHz first (the models' frame times are fixed).
    // Refused with DiarizerError::processingFailed before any work: a sample rate not above 0, a
    // chunk duration that does not round to more seconds than the overlap, or one longer than the
    // segmentation window; and a segmentation output without frames when it comes.
    DiarizationResult performCompleteDiarization(std::span<const float> audio, int sampleRate = modelSampleRate,
                                                 double atTime = 0, const ProgressHandler& progressHandler = {});

    const DiarizerConfig& config() const noexcept { return config_; }
    const SegmentationProcessor& segmentationProcessor() const noexcept { return *segmentationProcessor_; }

    // Readable and replaceable between calls (a new registry resets the speakers).
    std::shared_ptr<EmbeddingExtractor> embeddingExtractor;
    SpeakerManager speakerManager;

private:
    struct ChunkOutcome {
        std::vector<TimedSpeakerSegment> segments;
        double segmentationSeconds = 0, embeddingSeconds = 0, clusteringSeconds = 0;
    };
    // `window` is the segmentation input [1, 1, windowSamples], reused from chunk to chunk.
    ChunkOutcome processChunk(std::span<const float> chunk, const std::shared_ptr<platform::ml::MLMultiArray>& window,
                              std::int64_t chunkSize, double chunkOffset);

    AppLogger logger_{"Diarizer"};
    DiarizerConfig config_;
    std::optional<DiarizerModels> models_;
    // Held by pointer so that the manager can move (their locks cannot).
    std::unique_ptr<SegmentationProcessor> segmentationProcessor_ = std::make_unique<SegmentationProcessor>();
    std::unique_ptr<ANEMemoryOptimizer> memoryOptimizer_ = std::make_unique<ANEMemoryOptimizer>();
};

}  // namespace vocalith
