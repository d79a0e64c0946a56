#pragma once
// Who speaks when in a live stream, for up to four speakers, with the streaming Sortformer model.
// Audio in pieces of any length becomes log-mel frames as soon as their samples are there; the
// frames are cut into chunks with a left and a right context; each chunk runs through the model
// with the speaker cache and FIFO of the streaming state; the state updater splits the chunk's
// predictions into confirmed and tentative frames, which feed the speaker timeline. At the end of
// the input the chunks are cut until every frame has been a chunk's core, with whatever right
// context exists. The same object diarizes whole recordings and enrols named speakers.
//
// One mutex is held for each call's whole body; lock order: diarizer, timeline, speaker record.
// Models are loaded outside the lock and installed under it. Calls that run the model take a
// stop token, checked before every chunk (CancellationError).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/sortformer/SortformerConfig.h"
#include "Vocalith/diarization/sortformer/SortformerModels.h"
#include "Vocalith/diarization/sortformer/SortformerStateUpdater.h"
#include "Vocalith/diarization/timeline/Diarizer.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

// The log-mel frames of a whole recording walked chunk by chunk, cut as the streaming diarizer
// cuts them. All counts in mel frames.
class SortformerFeatureLoader {
public:
    struct Chunk {
        std::span<const float> chunkFeatures;
        int chunkLength = 0;
        int leftOffset = 0;
        int rightOffset = 0;
    };

    SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

    // The next chunk with its whole right context; with `finalChunks`, also the chunks at the end
    // of the recording whose right context is short or absent, until every frame has been a core.
    std::optional<Chunk> next(bool finalChunks = false);

    int numChunks = 0;
    int lc = 0;
    int rc = 0;
    int chunkLen = 0;
    int melFeatures = 0;
    std::vector<float> featSeq;
    int featLength = 0;
    int featSeqLength = 0;
    int startFeat = 0;
    int endFeat = 0;
};

class SortformerDiarizer : public Diarizer {
public:
    // Without models; the timeline takes the configuration's speaker count, the rest as given.
    explicit SortformerDiarizer(SortformerConfig config = SortformerConfig::defaultConfig,
                                DiarizerTimelineConfig timelineConfig = DiarizerTimelineConfig::sortformerDefault());
    SortformerDiarizer(const SortformerDiarizer&) = delete;
    SortformerDiarizer& operator=(const SortformerDiarizer&) = delete;

    // Loads a model source (a package or compiled folder) outside the lock, then installs it.
    void initialize(const std::filesystem::path& mainModelPath,
                    std::optional<platform::ml::MLComputeUnits> computeUnits = std::nullopt);
    void initialize(SortformerModels models);

    const SortformerConfig& config() const noexcept { return config_; }
    SortformerStreamingState state() const;

    bool isAvailable() const override;
    std::int64_t numFramesProcessed() const override;
    std::optional<int> targetSampleRate() const override { return SortformerConfig::sampleRate; }
    std::optional<double> modelFrameHz() const override;
    std::optional<int> numSpeakers() const override { return SortformerConfig::numSpeakers; }
    std::shared_ptr<DiarizerTimeline> timeline() const override { return timeline_; }

    // At 16 kHz, never resampled.
    void addAudio(std::span<const float> samples);
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    std::optional<DiarizerTimelineUpdate> process() override { return process(std::stop_token{}); }
    std::optional<DiarizerTimelineUpdate> process(std::stop_token stop);
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate) override {
        return process(samples, sourceSampleRate, std::stop_token{});
    }
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate, std::stop_token stop);
    std::optional<DiarizerTimelineUpdate> finalizeSession() override { return finalizeSession(std::stop_token{}); }
    std::optional<DiarizerTimelineUpdate> finalizeSession(std::stop_token stop);

    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> sourceSampleRate,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const DiarizerProgressCallback& progressCallback) override {
        return processComplete(samples, sourceSampleRate, keepingEnrolledSpeakers, finalizeOnCompletion,
                               progressCallback, std::stop_token{});
    }
    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> sourceSampleRate,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const DiarizerProgressCallback& progressCallback,
                                                      std::stop_token stop);
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const DiarizerProgressCallback& progressCallback) override;

    void reset() override;
    void cleanup() override;

    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                   std::optional<double> sourceSampleRate,
                                                   std::optional<std::string> name,
                                                   bool overwritingAssignedSpeakerName) override {
        return enrollSpeaker(samples, sourceSampleRate, std::move(name), overwritingAssignedSpeakerName,
                             std::stop_token{});
    }
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                   std::optional<double> sourceSampleRate,
                                                   std::optional<std::string> name,
                                                   bool overwritingAssignedSpeakerName, std::stop_token stop);

private:
    struct Cut {
        int from = 0;
        int end = 0;
        int right = 0;  // right-context mel frames in the chunk
    };
    // What one chunk pass gives: the result of the chunks that ran, and the failure that ended it.
    struct Pass {
        std::optional<DiarizerChunkResult> result;
        std::exception_ptr failure;
    };

    // Checks the model's declared sizes (outside the lock), then installs it for a new session.
    void install(SortformerModels models);
    std::vector<float> resampled(std::span<const float> samples, std::optional<double> sourceSampleRate) const;
    void appendAudioLocked(std::span<const float> samples);
    void emitMelFrames(int count);
    void flushInput();
    std::optional<Cut> nextCut(bool finalChunks) const;
    void commitCut(const Cut& cut);
    // Runs every chunk that can be cut; with `finalChunks` also those short of right context.
    Pass chunkPass(std::stop_token stop, bool finalChunks);
    DiarizerTimelineUpdate publish(const DiarizerChunkResult& result);
    std::optional<DiarizerTimelineUpdate> processLocked(std::stop_token stop);
    void bufferReset();
    void sessionReset(bool keepingSpeakers);
    void requireModels() const;
    std::shared_ptr<DiarizerTimeline> processCompleteSamples(std::vector<float> samples,
                                                             std::optional<bool> keepingEnrolledSpeakers,
                                                             bool finalizeOnCompletion,
                                                             const DiarizerProgressCallback& progressCallback,
                                                             std::stop_token stop);
    std::shared_ptr<DiarizerSpeaker> enrollLocked(const std::vector<float>& samples, const std::string& namePart,
                                                  const std::optional<std::string>& name, bool overwriting,
                                                  std::stop_token stop);

    mutable std::mutex mutex_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    SortformerStreamingState state_;
    std::int64_t numFramesProcessed_ = 0;
    std::int64_t realSamplesReceived_ = 0;
    bool finalized_ = false;
    const SortformerConfig config_;
    AppLogger logger_{"SortformerDiarizerPipeline"};
    SortformerStateUpdater stateUpdater_;
    std::optional<SortformerModels> models_;
    AudioMelSpectrogram melSpectrogram_;
    std::vector<float> audioBuffer_;
    float lastAudioSample_ = 0;
    std::int64_t melFramesEmitted_ = 0;
    bool melInputExhausted_ = false;
    bool warnedDroppedAudio_ = false;
    std::vector<float> featureBuffer_;
    int startFeat_ = 0;
    std::int64_t diarizerChunkIndex_ = 0;
};

}  // namespace vocalith
